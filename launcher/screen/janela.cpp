#include "janela.h"

#include "platform/fontes.h"
#include "platform/utf8.h"
#include "configuracao_tela.h"
#include "primitivas.h"

#include <SDL_image.h>

#include <algorithm>

namespace velmoria {

namespace {

constexpr const char* FAMILIA = "Segoe UI";

// The 32-bit format with alpha that matches the window's colour layout.
Uint32 formato_com_alfa(Uint32 formato)
{
    if (SDL_ISPIXELFORMAT_ALPHA(formato))
        return formato;
    switch (formato) {
    case SDL_PIXELFORMAT_XBGR8888:
        return SDL_PIXELFORMAT_ABGR8888;
    case SDL_PIXELFORMAT_RGBX8888:
        return SDL_PIXELFORMAT_RGBA8888;
    case SDL_PIXELFORMAT_BGRX8888:
        return SDL_PIXELFORMAT_BGRA8888;
    default:
        return SDL_PIXELFORMAT_ARGB8888;
    }
}

}

BibliotecaGrafica::BibliotecaGrafica(Uint32 subsistemas)
{
    SDL_SetMainReady();
    // The frame is drawn in software: present it with the system's own blit
    // rather than load a GPU driver (or a software OpenGL) just to show it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Init(subsistemas);
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
    TTF_Init();
}

void BibliotecaGrafica::fechar()
{
    if (!m_aberta)
        return;
    m_aberta = false;
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
}

Imagem _carregar_imagem(const std::filesystem::path& caminho, SDL_Window* janela)
{
    if (!janela)
        return nullptr;
    const Uint32 formato_janela = SDL_GetWindowPixelFormat(janela);
    if (formato_janela == SDL_PIXELFORMAT_UNKNOWN)
        return nullptr;
    Imagem bruta(IMG_Load(texto_utf8(caminho).c_str()));
    if (!bruta)
        return nullptr;
    Imagem convertida(SDL_ConvertSurfaceFormat(bruta.get(), formato_com_alfa(formato_janela), 0));
    if (convertida)
        SDL_SetSurfaceBlendMode(convertida.get(), SDL_BLENDMODE_BLEND);
    return convertida;
}

Imagem _carregar_icone_janela(const std::filesystem::path& caminho)
{
    return Imagem(IMG_Load(texto_utf8(caminho).c_str()));
}

Fonte abrir_fonte(const std::string& familia, int tamanho, bool negrito)
{
    const auto arquivo = plataforma::localizar_fonte(familia, negrito);
    Fonte f(TTF_OpenFont(texto_utf8(arquivo).c_str(), tamanho));
    if (!f)
        throw FalhaTela("fonte " + texto_utf8(arquivo) + ": " + TTF_GetError());
    return f;
}

JanelaLauncher::JanelaLauncher(BibliotecaGrafica& biblioteca, const std::string& titulo, const std::filesystem::path& assets)
    : m_biblioteca(biblioteca)
{
    Imagem icone_janela = _carregar_icone_janela(assets / "vyl.png");
    // Created hidden so that the icon is on the window before it first appears.
    m_janela.reset(SDL_CreateWindow(titulo.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, LARG, ALT, SDL_WINDOW_HIDDEN));
    if (!m_janela)
        falha_sdl("janela");
    // SDL reports nothing when the icon cannot be given: the window then simply has none.
    if (icone_janela)
        SDL_SetWindowIcon(m_janela.get(), icone_janela.get());
    SDL_ShowWindow(m_janela.get());
    SDL_Surface* superficie = tela();

    if (Imagem capa_bruta = _carregar_imagem(assets / "capa.jpg", m_janela.get())) {
        Imagem escalada = escalar_suave(capa_bruta.get(), LARG, ALT);
        m_arte.capa.reset(SDL_ConvertSurfaceFormat(escalada.get(), superficie->format->format, 0));
        if (!m_arte.capa)
            falha_sdl("converter capa");
        SDL_SetSurfaceBlendMode(m_arte.capa.get(), SDL_BLENDMODE_NONE);
    }
    m_arte.gradiente = _gradiente_base(LARG, ALTURA_GRADIENTE);
    m_arte.fundo = _compor_fundo(superficie, m_arte);
    if (Imagem icone = _carregar_imagem(assets / "vyl.png", m_janela.get()))
        m_arte.logo = escalar_suave(icone.get(), LADO_LOGO, LADO_LOGO);
    m_arte.f_msg = abrir_fonte(FAMILIA, 20, true);
    m_arte.f_erro = abrir_fonte(FAMILIA, 16, true);
    m_arte.f_cred = abrir_fonte(FAMILIA, 11, false);
}

SDL_Surface* JanelaLauncher::tela()
{
    // SDL hands back the same surface until a resize has made it invalid.
    SDL_Surface* superficie = SDL_GetWindowSurface(m_janela.get());
    if (!superficie)
        falha_sdl("superficie da janela");
    return superficie;
}

void JanelaLauncher::apresentar()
{
    // A window made larger from outside shows the launcher's background around the frame.
    SDL_Surface* superficie = tela();
    const Uint32 fundo = SDL_MapRGB(superficie->format, C_FUNDO.r, C_FUNDO.g, C_FUNDO.b);
    if (superficie->w > LARG) {
        const SDL_Rect direita { LARG, 0, superficie->w - LARG, superficie->h };
        SDL_FillRect(superficie, &direita, fundo);
    }
    if (superficie->h > ALT) {
        const SDL_Rect baixo { 0, ALT, std::min(superficie->w, LARG), superficie->h - ALT };
        SDL_FillRect(superficie, &baixo, fundo);
    }
    if (SDL_UpdateWindowSurface(m_janela.get()) != 0)
        falha_sdl("apresentar janela");
}

void JanelaLauncher::fechar_biblioteca_grafica()
{
    m_arte = Arte {};
    m_janela.reset();
    m_biblioteca.fechar();
}

}
