#include "tela_teste.h"

#include "configuracao_tela.h"
#include "primitivas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace velmoria {

std::ostream& operator<<(std::ostream& os, const Cor& c)
{
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

std::ostream& operator<<(std::ostream& os, const Retangulo& r)
{
    return os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

}

namespace velmoria::teste {

void TelaTeste::SetUp()
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    m_biblioteca.emplace();
    ASSERT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << SDL_GetError();
}

void TelaTeste::TearDown()
{
    m_janela.reset();
    m_biblioteca.reset();
}

JanelaLauncher& TelaTeste::abrir(const std::filesystem::path& assets)
{
    m_janela = std::make_unique<JanelaLauncher>(*m_biblioteca, "Quillmoor Games — Launcher", assets);
    return *m_janela;
}

Cor pixel(SDL_Surface* s, int x, int y)
{
    SDL_LockSurface(s);
    Uint32 valor = 0;
    const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    std::memcpy(&valor, p, s->format->BytesPerPixel);
    SDL_UnlockSurface(s);
    Cor c {};
    SDL_GetRGBA(valor, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

Cor sobre(Cor fonte, Cor fundo, int alfa)
{
    const auto canal = [alfa](int f, int d) { return static_cast<std::uint8_t>((f * alfa + d * (255 - alfa) + 127) / 255); };
    return { canal(fonte.r, fundo.r), canal(fonte.g, fundo.g), canal(fonte.b, fundo.b), 255 };
}

Cor fundo_com_sombra(Cor fundo, int y)
{
    const int linha = y - (ALT - ALTURA_GRADIENTE);
    if (linha < 0)
        return { fundo.r, fundo.g, fundo.b, 255 };
    return sobre(COR_GRADIENTE, fundo, _alfa_gradiente(linha, ALTURA_GRADIENTE));
}

::testing::AssertionResult perto(Cor obtida, Cor esperada, int tolerancia)
{
    const auto longe = [tolerancia](int a, int b) { return std::abs(a - b) > tolerancia; };
    if (longe(obtida.r, esperada.r) || longe(obtida.g, esperada.g) || longe(obtida.b, esperada.b))
        return ::testing::AssertionFailure() << "got " << obtida << ", expected " << esperada << " within " << tolerancia;
    return ::testing::AssertionSuccess();
}

void salvar_jpg(const std::filesystem::path& caminho, int w, int h, Cor cor)
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, cor.r, cor.g, cor.b));
    ASSERT_EQ(IMG_SaveJPG(s, caminho.string().c_str(), 100), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

void salvar_png_disco(const std::filesystem::path& caminho, int lado, Cor cor)
{
    Imagem s = nova_imagem_alfa(lado, lado);
    const double c = lado / 2.0;
    for (int y = 0; y < lado; ++y) {
        int x0 = lado, x1 = -1;
        for (int x = 0; x < lado; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            if (dx * dx + dy * dy <= c * c * 0.81) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
        }
        if (x1 >= x0)
            desenhar_linha(s.get(), x0, y, x1, y, cor);
    }
    ASSERT_EQ(IMG_SavePNG(s.get(), caminho.string().c_str()), 0) << IMG_GetError();
}

}

// Under AddressSanitizer: SDL and fontconfig keep allocations for the life of
// the process, partly in libraries that SDL unloads at SDL_Quit. Those stacks
// are only whole with the slow unwinder, which the suppressions need.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libSDL2\nleak:libfontconfig\n";
}
