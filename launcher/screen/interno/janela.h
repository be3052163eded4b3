#pragma once

// The launcher's window and everything main prepares once before the frame loop.
// Main thread only.
#include "quadro.h"

#include <filesystem>
#include <string>

namespace velmoria {

// Video and events, the timer, JPEG and PNG decoding and TrueType fonts. The
// result is not examined: a part that did not start fails where it is first used.
void iniciar_biblioteca_grafica();

// The image at caminho in janela's pixel format with per-pixel alpha; none on
// any failure, and none while there is no window (janela null).
Imagem _carregar_imagem(const std::filesystem::path& caminho, SDL_Window* janela);

// The image at caminho as decoded, unconverted (it serves before the window
// exists); none on any failure.
Imagem _carregar_icone_janela(const std::filesystem::path& caminho);

// A font of that family and weight, or the system's default font. Throws
// FalhaTela or FalhaArquivo.
Fonte abrir_fonte(const std::string& familia, int tamanho, bool negrito);

// The window with its icon from its first appearance, its drawing surface, and
// the prepared art and fonts (start-up steps 4 to 10 of main). The graphics
// library must be initialised. Throws FalhaTela when the window cannot be
// opened or a font, the shade or a scaling fails; missing art is no failure.
class JanelaLauncher {
public:
    JanelaLauncher(const std::string& titulo, const std::filesystem::path& assets);
    ~JanelaLauncher();
    JanelaLauncher(const JanelaLauncher&) = delete;
    JanelaLauncher& operator=(const JanelaLauncher&) = delete;

    SDL_Window* janela() const { return m_janela; }
    SDL_Surface* tela() const { return m_tela; }
    const Arte& arte() const { return m_arte; }

    // Presents tela whole. Throws FalhaTela.
    void apresentar();

    // Frees the art and the window, then closes the graphics library.
    void fechar_biblioteca_grafica();

private:
    SDL_Window* m_janela = nullptr;
    SDL_Surface* m_tela = nullptr;
    Arte m_arte;
};

}
