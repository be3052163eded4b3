#pragma once

// The screen's text and shade primitives. Main thread only.
#include "imagem.h"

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

// texto rendered antialiased in f and cor on a transparent background. An empty
// text gives an image 0 pixels wide and one line high. Throws FalhaTela.
Imagem renderizar_texto(TTF_Font* f, std::string_view texto, Cor cor);

// Draws texto centred on cx with its top at y over a near-black copy one pixel
// lower and further right, and returns the rectangle of the text itself,
// unclipped. Throws FalhaTela (the shadow stays drawn if the text then fails).
Retangulo _sombra_texto(SDL_Surface* tela, std::string_view texto, TTF_Font* f, Cor cor, int cx, int y);

}
