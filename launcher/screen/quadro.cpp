#include "quadro.h"

#include "configuracao_tela.h"
#include "primitivas.h"
#include "textos.h"

#include <algorithm>
#include <cmath>

namespace velmoria {

namespace {

constexpr int LIMITE_ERRO = 56;
constexpr int MARGEM_RODAPE = 18;
// Four lines of 56 characters need far less; any realistic failure text fits whole.
constexpr std::size_t BYTES_QUEBRADOS = 1024;

// Footer: the logo and, beside it, the two credit lines as one block.
void desenhar_rodape(SDL_Surface* tela, const Arte& arte, TextosProntos& prontos)
{
    SDL_Surface* logo = arte.logo.get();
    const int ly = _rodape_top(logo->h);
    colar(logo, tela, MARGEM_RODAPE, ly);
    const auto renderizar = [&](std::string_view texto) { return renderizar_texto(arte.f_cred.get(), texto, C_CREDITO); };
    SDL_Surface* linhas[] = {
        prontos.creditos[0].obter(t("credito1"), renderizar).get(),
        prontos.creditos[1].obter(t("credito2"), renderizar).get(),
    };
    int cy = _topo_creditos(ly, logo->h, linhas[0]->h + linhas[1]->h);
    for (SDL_Surface* linha : linhas) {
        colar(linha, tela, MARGEM_RODAPE + logo->w + 10, cy);
        cy += linha->h + 1;
    }
}

void desenhar_erro(SDL_Surface* tela, const Arte& arte, TextosProntos& prontos, const EstadoLauncher& estado, const Retangulo& barra)
{
    const std::string erro = estado.erro.ler();
    const auto& linhas = prontos.erro.obter(inicio_do_texto(erro, BYTES_QUEBRADOS), [&](std::string_view texto) {
        std::vector<LinhaSombreada> renderizadas;
        for (const std::string& linha : _quebrar(texto, LIMITE_ERRO))
            renderizadas.push_back(renderizar_sombreada(arte.f_erro.get(), linha, C_ERRO));
        return renderizadas;
    });
    int y = barra.centro_y() - 30;
    for (const LinhaSombreada& linha : linhas)
        y = colar_sombreada(tela, linha, LARG / 2, y).baixo() + 4;
}

void desenhar_barra(
    SDL_Surface* tela, const Arte& arte, TextosProntos& prontos, const EstadoLauncher& estado, const Retangulo& barra, double girando)
{
    Imagem fundo = nova_imagem_alfa(barra.w, barra.h);
    preencher_arredondado(fundo.get(), { 0, 0, barra.w, barra.h }, 7, C_BARRA_BG);
    colar(fundo.get(), tela, barra.x, barra.y);
    contornar_arredondado(tela, barra, 7, 2, C_BARRA_BORDA);

    if (estado.progresso.ler() >= 0) {
        Retangulo cheio = barra;
        cheio.w = _largura_cheio(barra, estado.progresso.ler());
        cheio.x = barra.x + 2;
        cheio.y = barra.y + 2;
        cheio.h = barra.h - 4;
        preencher_arredondado(tela, cheio, 5, C_BARRA_FILL);
    } else {
        const Retangulo bloco { _x_bloco(barra, girando), barra.y + 2, (barra.w - 4) / 4, barra.h - 4 };
        preencher_arredondado(tela, bloco, 5, C_BARRA_FILL);
    }
    const LinhaSombreada& rotulo = prontos.rotulo.obter(
        _rotulo_principal(estado), [&](std::string_view texto) { return renderizar_sombreada(arte.f_msg.get(), texto, C_TEXTO); });
    colar_sombreada(tela, rotulo, LARG / 2, barra.baixo() + 12);
}

}

Retangulo _barra_rect()
{
    const int w = LARG - 160, h = 14;
    return por_base_centro(w, h, LARG / 2, ALT - 150);
}

int _rodape_top(int altura_logo)
{
    return ALT - MARGEM_RODAPE - altura_logo;
}

std::string _rotulo_principal(const EstadoLauncher& estado)
{
    if (estado.terminou.ler())
        return estado.mensagem.ler();
    return t("atualizando");
}

int _largura_cheio(const Retangulo& barra, double progresso)
{
    // max in double first: a large negative product must not reach the int cast.
    return static_cast<int>(std::max(10.0, std::trunc((barra.w - 4) * std::min(1.0, progresso))));
}

int _x_bloco(const Retangulo& barra, double girando)
{
    const int largura_bloco = (barra.w - 4) / 4;
    return barra.x + 2 + static_cast<int>((barra.w - 4 - largura_bloco) * (0.5 + 0.5 * std::sin(girando)));
}

int _topo_creditos(int topo_logo, int altura_logo, int soma_alturas)
{
    return topo_logo + dividir_piso(altura_logo - soma_alturas, 2);
}

namespace {

void desenhar_fundo(SDL_Surface* tela, const Arte& arte)
{
    if (arte.capa)
        colar(arte.capa.get(), tela, 0, 0);
    else
        SDL_FillRect(tela, nullptr, SDL_MapRGB(tela->format, C_FUNDO.r, C_FUNDO.g, C_FUNDO.b));
    colar(arte.gradiente.get(), tela, 0, ALT - arte.gradiente->h);
}

}

Imagem _compor_fundo(const SDL_Surface* tela, const Arte& arte)
{
    Imagem fundo(SDL_CreateRGBSurfaceWithFormat(0, tela->w, tela->h, tela->format->BitsPerPixel, tela->format->format));
    if (!fundo)
        throw FalhaTela(std::string("superficie do fundo: ") + SDL_GetError());
    SDL_SetSurfaceBlendMode(fundo.get(), SDL_BLENDMODE_NONE);
    desenhar_fundo(fundo.get(), arte);
    return fundo;
}

void desenhar_quadro(
    SDL_Surface* tela, const Arte& arte, TextosProntos& prontos, const EstadoLauncher& estado, const Retangulo& barra, double girando)
{
    if (arte.fundo)
        colar(arte.fundo.get(), tela, 0, 0);
    else
        desenhar_fundo(tela, arte);
    if (arte.logo)
        desenhar_rodape(tela, arte, prontos);
    if (!estado.erro.ler().empty())
        desenhar_erro(tela, arte, prontos, estado, barra);
    else
        desenhar_barra(tela, arte, prontos, estado, barra, girando);
}

}
