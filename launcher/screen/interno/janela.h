#pragma once

// The launcher's window and everything main prepares once before the frame loop.
// Main thread only.
#include "quadro.h"

#include <filesystem>
#include <memory>
#include <string>

namespace velmoria {

// The graphics library from its start to its close: video and events, the
// timer, JPEG and PNG decoding and TrueType fonts (or the SDL subsystems given).
// What started is not examined: a part that did not start fails where it is
// first used.
class BibliotecaGrafica {
public:
    explicit BibliotecaGrafica(Uint32 subsistemas = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    ~BibliotecaGrafica() { fechar(); }
    BibliotecaGrafica(const BibliotecaGrafica&) = delete;
    BibliotecaGrafica& operator=(const BibliotecaGrafica&) = delete;

    // Closes it now rather than at the end of its scope; closing again does nothing.
    void fechar();

private:
    bool m_aberta = true;
};

struct DestruirJanela {
    void operator()(SDL_Window* j) const { SDL_DestroyWindow(j); }
};
using Janela = std::unique_ptr<SDL_Window, DestruirJanela>;

// The image at caminho in janela's pixel format with per-pixel alpha; none on
// any failure, and none while there is no window (janela null).
Imagem _carregar_imagem(const std::filesystem::path& caminho, SDL_Window* janela);

// The image at caminho as decoded, unconverted (it serves before the window
// exists); none on any failure.
Imagem _carregar_icone_janela(const std::filesystem::path& caminho);

// A font of that family and weight, or the system's default font. Throws
// FalhaTela or FalhaArquivo.
Fonte abrir_fonte(const std::string& familia, int tamanho, bool negrito);

// The window with its icon from its first appearance, and what main prepares
// from the art folder before the first frame: the cover, the shade, the logo
// and the three fonts. Throws FalhaTela when the window cannot be opened or a
// font, the shade or a scaling fails; missing art is no failure.
class JanelaLauncher {
public:
    JanelaLauncher(BibliotecaGrafica& biblioteca, const std::string& titulo, const std::filesystem::path& assets);

    SDL_Window* janela() const { return m_janela.get(); }
    const Arte& arte() const { return m_arte; }

    // The window's drawing surface. A resize from outside the launcher (a system
    // without a window manager lets any program do it) replaces the surface: the
    // new one is fetched here, and the frame keeps its 900 x 600 at the top left.
    // Throws FalhaTela.
    SDL_Surface* tela();

    // Presents tela whole. Throws FalhaTela.
    void apresentar();

    // Frees the art and the window, then closes the graphics library.
    void fechar_biblioteca_grafica();

private:
    BibliotecaGrafica& m_biblioteca;
    Janela m_janela;
    Arte m_arte; // freed before the window
};

}
