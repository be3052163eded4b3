#include "primitivas.h"

#include "platform/utf8.h"

#include <cmath>
#include <cstdint>

namespace velmoria {

namespace {

bool espaco(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

struct Palavra {
    std::string_view texto;
    long caracteres;
};

std::vector<Palavra> palavras_de(std::string_view texto)
{
    std::vector<Palavra> palavras;
    std::size_t i = 0, inicio = 0;
    long caracteres = 0;
    while (i < texto.size()) {
        const std::size_t antes = i;
        // A byte that does not start a well-formed sequence counts as one
        // character of its own, never whitespace.
        const auto caractere = caractere_utf8(texto, i);
        i += caractere.bytes;
        if (espaco(caractere.ponto)) {
            if (caracteres > 0)
                palavras.push_back({ texto.substr(inicio, antes - inicio), caracteres });
            caracteres = 0;
            inicio = i;
        } else {
            ++caracteres;
        }
    }
    if (caracteres > 0)
        palavras.push_back({ texto.substr(inicio), caracteres });
    return palavras;
}

}

std::vector<std::string> _quebrar(std::string_view texto, int limite)
{
    std::vector<std::string> linhas;
    std::string atual;
    long tamanho_atual = 0;
    for (const Palavra& p : palavras_de(texto)) {
        if (atual.empty()) {
            atual = p.texto;
            tamanho_atual = p.caracteres;
        } else if (tamanho_atual + 1 + p.caracteres > limite) {
            linhas.push_back(std::move(atual));
            atual = p.texto;
            tamanho_atual = p.caracteres;
        } else {
            atual += ' ';
            atual += p.texto;
            tamanho_atual += 1 + p.caracteres;
        }
    }
    if (!atual.empty())
        linhas.push_back(std::move(atual));
    if (linhas.size() > MAX_LINHAS)
        linhas.resize(MAX_LINHAS);
    return linhas;
}

int _alfa_gradiente(int y, int altura)
{
    const double t = double(y) / std::max(1, altura - 1);
    return static_cast<int>(ALFA_MAX_GRADIENTE * (1.0 - (1.0 - t) * (1.0 - t)));
}

Imagem _gradiente_base(int largura, int altura)
{
    Imagem grad = nova_imagem_alfa(largura, altura);
    for (int y = 0; y < altura; ++y) {
        Cor cor = COR_GRADIENTE;
        cor.a = static_cast<std::uint8_t>(_alfa_gradiente(y, altura));
        desenhar_linha(grad.get(), 0, y, largura, y, cor);
    }
    return grad;
}

std::string_view inicio_do_texto(std::string_view texto, std::size_t bytes)
{
    if (texto.size() <= bytes)
        return texto;
    // Back over the continuation bytes (10xxxxxx) of a character cut in two.
    std::size_t fim = bytes;
    while (fim > 0 && (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80 && bytes - fim < 3)
        --fim;
    return texto.substr(0, fim);
}

Imagem renderizar_texto(TTF_Font* f, std::string_view texto, Cor cor)
{
    const std::string c_texto(texto);
    // SDL_ttf refuses to render a line of zero width; such a line simply draws nothing.
    int largura = 0;
    if (TTF_SizeUTF8(f, c_texto.c_str(), &largura, nullptr) == 0 && largura == 0) {
        Imagem vazia(SDL_CreateRGBSurfaceWithFormat(0, 0, TTF_FontHeight(f), 32, SDL_PIXELFORMAT_ARGB8888));
        if (!vazia)
            falha_sdl("texto vazio");
        return vazia;
    }
    Imagem img(TTF_RenderUTF8_Blended(f, c_texto.c_str(), SDL_Color { cor.r, cor.g, cor.b, 255 }));
    if (!img)
        throw FalhaTela(std::string("texto: ") + TTF_GetError());
    return img;
}

LinhaSombreada renderizar_sombreada(TTF_Font* f, std::string_view texto, Cor cor)
{
    return { renderizar_texto(f, texto, COR_SOMBRA), renderizar_texto(f, texto, cor) };
}

Retangulo colar_sombreada(SDL_Surface* tela, const LinhaSombreada& linha, int cx, int y)
{
    const Retangulo lugar_sombra = por_topo_centro(linha.sombra->w, linha.sombra->h, cx + 1, y + 1);
    colar(linha.sombra.get(), tela, lugar_sombra.x, lugar_sombra.y);
    const Retangulo lugar = por_topo_centro(linha.principal->w, linha.principal->h, cx, y);
    colar(linha.principal.get(), tela, lugar.x, lugar.y);
    return lugar;
}

Retangulo _sombra_texto(SDL_Surface* tela, std::string_view texto, TTF_Font* f, Cor cor, int cx, int y)
{
    return colar_sombreada(tela, renderizar_sombreada(f, texto, cor), cx, y);
}

}
