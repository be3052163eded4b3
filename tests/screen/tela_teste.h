#pragma once

// What the screen tests share: the graphics library on SDL's offscreen video
// driver, a real launcher window over an art folder the test chooses, pixel
// reading, and art files made by the test.
#include "janela.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

namespace velmoria::teste {

class TelaTeste : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the launcher's window over the art in `assets`, with its cover, shade,
    // logo and fonts prepared as main prepares them.
    JanelaLauncher& abrir(const std::filesystem::path& assets);

    std::optional<BibliotecaGrafica> m_biblioteca;
    std::unique_ptr<JanelaLauncher> m_janela;
};

Cor pixel(SDL_Surface* s, int x, int y);

// fonte over fundo with alpha alfa, as a blit blends it.
Cor sobre(Cor fonte, Cor fundo, int alfa);

// What the frame leaves at row y where nothing but the background and the shade
// lie: fundo under the bottom shade.
Cor fundo_com_sombra(Cor fundo, int y);

::testing::AssertionResult perto(Cor obtida, Cor esperada, int tolerancia = 2);

// A w x h JPEG of one colour.
void salvar_jpg(const std::filesystem::path& caminho, int w, int h, Cor cor);
// A lado x lado PNG: an opaque disc of cor on a transparent ground.
void salvar_png_disco(const std::filesystem::path& caminho, int lado, Cor cor);

}

namespace velmoria {
std::ostream& operator<<(std::ostream& os, const Cor& c);
std::ostream& operator<<(std::ostream& os, const Retangulo& r);
}
