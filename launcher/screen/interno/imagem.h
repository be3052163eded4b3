#pragma once

// The image operations of the screen, over SDL surfaces, in one place. On a
// surface with per-pixel alpha the drawing operations write colour and alpha
// into the pixels as they are, without blending; on an opaque surface a colour
// with alpha below 255 is blended by that alpha.
#include "platform/falhas.h"
#include "configuracao_tela.h"
#include "retangulo.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>
#include <string>

namespace velmoria {

// A graphics-library operation that failed; what() carries SDL's own description.
class FalhaTela : public Falha {
public:
    using Falha::Falha;
};

// Throws FalhaTela with what, followed by SDL's last error.
[[noreturn]] void falha_sdl(const std::string& o_que);

struct LiberarSuperficie {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Imagem = std::unique_ptr<SDL_Surface, LiberarSuperficie>;

struct FecharFonte {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using Fonte = std::unique_ptr<TTF_Font, FecharFonte>;

// A new w x h surface with per-pixel alpha, every pixel (0, 0, 0, 0), blended by
// its alpha when copied. Throws FalhaTela.
Imagem nova_imagem_alfa(int w, int h);

// A filtered copy of exactly w x h pixels, in the source's pixel format (32-bit
// RGBA for a paletted source), alpha kept. Shrinking averages every source pixel
// under the target pixel (no aliasing on large reductions); enlarging is
// bilinear. Colours are weighted by their alpha, so transparent pixels do not
// darken the edges. Throws FalhaTela.
Imagem escalar_suave(SDL_Surface* origem, int w, int h);

// A straight line one pixel wide from (x0, y0) to (x1, y1), both ends included,
// clipped to the surface.
void desenhar_linha(SDL_Surface* alvo, int x0, int y0, int x1, int y1, Cor cor);

// The rectangle with its corners rounded to raio (at most half its shorter
// side), filled. A pixel belongs to it when its centre lies inside the shape.
void preencher_arredondado(SDL_Surface* alvo, const Retangulo& r, int raio, Cor cor);

// The outline of the rounded rectangle, espessura pixels wide, drawn within it:
// the shape less the same shape inset by espessura with raio - espessura.
void contornar_arredondado(SDL_Surface* alvo, const Retangulo& r, int raio, int espessura, Cor cor);

// Copies origem onto alvo with its top-left corner at (x, y) by origem's own
// blend mode, which it leaves as it is: the screen makes its images with per-pixel
// alpha to be blended by it (SDL's default for them) and its opaque ones to be
// copied. Throws FalhaTela.
void colar(SDL_Surface* origem, SDL_Surface* alvo, int x, int y);

}
