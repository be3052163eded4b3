#pragma once

// The screen's text and shade primitives. Main thread only.
#include "imagem.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

inline constexpr int MAX_LINHAS = 4;
inline constexpr int ALFA_MAX_GRADIENTE = 205;
inline constexpr Cor COR_GRADIENTE { 4, 4, 8 };
inline constexpr Cor COR_SOMBRA { 6, 6, 10 };

// Wraps texto into at most four lines of at most limite characters (code
// points), breaking only at whitespace; a longer word stands alone, unbroken.
// Never fails.
std::vector<std::string> _quebrar(std::string_view texto, int limite);

// The bottom shade: largura x altura pixels of (4, 4, 8), transparent at the top
// row and darkening with an ease-out toward the bottom. The caller owns it.
// Throws FalhaTela.
Imagem _gradiente_base(int largura, int altura);

// The alpha of row y of a shade `altura` rows high.
int _alfa_gradiente(int y, int altura);

// The start of texto that _quebrar is given: at most bytes bytes, cut where a
// character begins. The screen shows four short lines, so a failure text that
// quotes a megabyte of input is not wrapped or rendered whole.
std::string_view inicio_do_texto(std::string_view texto, std::size_t bytes);

// texto rendered antialiased in f and cor on a transparent background. A line
// that takes no room (empty, or only characters of no width such as U+200B)
// gives an image 0 pixels wide and one line high. Throws FalhaTela.
Imagem renderizar_texto(TTF_Font* f, std::string_view texto, Cor cor);

// One line rendered for drawing with its shadow: the text in the near-black
// shadow colour and in its own colour, the same size. Made once, drawn in as
// many frames as show it.
struct LinhaSombreada {
    Imagem sombra;
    Imagem principal;
};

// texto rendered in f as a shadow and in cor. Throws FalhaTela.
LinhaSombreada renderizar_sombreada(TTF_Font* f, std::string_view texto, Cor cor);

// Draws linha centred on cx with its top at y over its shadow, one pixel lower
// and further right, and returns the rectangle of the text itself, unclipped.
// Throws FalhaTela.
Retangulo colar_sombreada(SDL_Surface* tela, const LinhaSombreada& linha, int cx, int y);

// texto rendered and drawn as colar_sombreada draws it. Throws FalhaTela.
Retangulo _sombra_texto(SDL_Surface* tela, std::string_view texto, TTF_Font* f, Cor cor, int cx, int y);

}
