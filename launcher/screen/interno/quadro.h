#pragma once

// One frame of the launcher's window, drawn from the status record. Main thread only.
#include "imagem.h"
#include "primitivas.h"
#include "update/estado.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

// What main prepares once and every frame draws from. capa and logo may be absent.
struct Arte {
    Imagem capa;      // LARG x ALT, opaque, in the window's pixel format
    Imagem gradiente; // LARG x ALTURA_GRADIENTE, per-pixel alpha
    Imagem logo;      // LADO_LOGO x LADO_LOGO, per-pixel alpha
    // The background with the shade already blended over it, in the window's pixel
    // format: the same pixels as the two steps it replaces, made once instead of
    // blending 900 x 240 pixels in every frame. When absent, the frame does both steps.
    Imagem fundo;
    Fonte f_msg;
    Fonte f_erro;
    Fonte f_cred;
};

// What was made from one text, kept until another text comes: the frame reads
// the record in every frame, but an unchanged text is not wrapped or rendered again.
template<typename T>
class PorTexto {
public:
    template<typename Fazer>
    const T& obter(std::string_view texto, Fazer fazer)
    {
        if (!m_valor || texto != m_texto) {
            std::string chave(texto);
            T novo = fazer(texto);
            m_texto.swap(chave);
            m_valor = std::move(novo);
        }
        return *m_valor;
    }

private:
    std::string m_texto;
    std::optional<T> m_valor;
};

// The rendered texts that frames drawn from one Arte reuse.
struct TextosProntos {
    PorTexto<Imagem> creditos[2];
    PorTexto<LinhaSombreada> rotulo;
    PorTexto<std::vector<LinhaSombreada>> erro;
};

// The bar's rectangle, a new one at every call: (80, 436, 740, 14).
Retangulo _barra_rect();

// The footer's top edge for a logo that many pixels high.
int _rodape_top(int altura_logo);

// The caption: mensagem once the run is over, else the fixed "updating" text.
std::string _rotulo_principal(const EstadoLauncher& estado);

// The fill's width for progresso: 736 x min(1, progresso) truncated, at least 10.
int _largura_cheio(const Retangulo& barra, double progresso);

// The moving block's x for the phase girando (radians).
int _x_bloco(const Retangulo& barra, double girando);

// The credit block's top: vertically centred on the logo, floor division.
int _topo_creditos(int topo_logo, int altura_logo, int soma_alturas);

// The background and the shade composed once, in the pixel format of tela.
Imagem _compor_fundo(const SDL_Surface* tela, const Arte& arte);

// Draws one frame into tela; reads estado field by field and writes nothing.
// Texts are rendered through prontos, kept from frame to frame. Throws FalhaTela.
void desenhar_quadro(
    SDL_Surface* tela, const Arte& arte, TextosProntos& prontos, const EstadoLauncher& estado, const Retangulo& barra, double girando);

}
