#include "imagem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmoria {

void falha_sdl(const std::string& o_que)
{
    throw FalhaTela(o_que + ": " + SDL_GetError());
}

Imagem nova_imagem_alfa(int w, int h)
{
    Imagem s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!s)
        falha_sdl("superficie " + std::to_string(w) + "x" + std::to_string(h));
    SDL_FillRect(s.get(), nullptr, 0);
    SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_BLEND);
    return s;
}

namespace {

bool tem_alfa(const SDL_Surface* s)
{
    return s->format->Amask != 0;
}

// Surfaces that need it are locked around direct pixel access.
class Trava {
public:
    explicit Trava(SDL_Surface* s)
        : m_s(SDL_MUSTLOCK(s) ? s : nullptr)
    {
        if (m_s && SDL_LockSurface(m_s) != 0)
            falha_sdl("travar superficie");
    }
    ~Trava()
    {
        if (m_s)
            SDL_UnlockSurface(m_s);
    }
    Trava(const Trava&) = delete;
    Trava& operator=(const Trava&) = delete;

private:
    SDL_Surface* m_s;
};

Uint32 ler_pixel(const SDL_Surface* s, int x, int y)
{
    const int bpp = s->format->BytesPerPixel;
    const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * bpp;
    switch (bpp) {
    case 1:
        return *p;
    case 2: {
        Uint16 v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 3:
        if constexpr (SDL_BYTEORDER == SDL_BIG_ENDIAN)
            return Uint32(p[0]) << 16 | Uint32(p[1]) << 8 | p[2];
        else
            return Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16;
    default: {
        Uint32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

void escrever_pixel(SDL_Surface* s, int x, int y, Uint32 v)
{
    const int bpp = s->format->BytesPerPixel;
    auto* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * bpp;
    switch (bpp) {
    case 1:
        *p = static_cast<Uint8>(v);
        break;
    case 2: {
        const auto v16 = static_cast<Uint16>(v);
        std::memcpy(p, &v16, 2);
        break;
    }
    case 3:
        if constexpr (SDL_BYTEORDER == SDL_BIG_ENDIAN) {
            p[0] = Uint8(v >> 16), p[1] = Uint8(v >> 8), p[2] = Uint8(v);
        } else {
            p[0] = Uint8(v), p[1] = Uint8(v >> 8), p[2] = Uint8(v >> 16);
        }
        break;
    default:
        std::memcpy(p, &v, 4);
        break;
    }
}

Uint8 misturar(Uint8 fonte, Uint8 fundo, Uint8 alfa)
{
    return static_cast<Uint8>((fonte * alfa + fundo * (255 - alfa) + 127) / 255);
}

// Paints the pixels x0..x1 (inclusive) of row y, clipped to the surface's clip
// rectangle: written as they are on a surface with alpha or for an opaque
// colour, else blended.
void pintar_trecho(SDL_Surface* s, int y, int x0, int x1, Cor cor)
{
    SDL_Rect recorte;
    SDL_GetClipRect(s, &recorte);
    if (y < recorte.y || y >= recorte.y + recorte.h)
        return;
    x0 = std::max(x0, recorte.x);
    x1 = std::min(x1, recorte.x + recorte.w - 1);
    if (x0 > x1)
        return;
    if (tem_alfa(s) || cor.a == 255) {
        SDL_Rect trecho { x0, y, x1 - x0 + 1, 1 };
        SDL_FillRect(s, &trecho, SDL_MapRGBA(s->format, cor.r, cor.g, cor.b, cor.a));
        return;
    }
    Trava trava(s);
    for (int x = x0; x <= x1; ++x) {
        Uint8 r, g, b;
        SDL_GetRGB(ler_pixel(s, x, y), s->format, &r, &g, &b);
        escrever_pixel(s, x, y, SDL_MapRGB(s->format, misturar(cor.r, r, cor.a), misturar(cor.g, g, cor.a), misturar(cor.b, b, cor.a)));
    }
}

// The columns of row `linha` (0 = the rectangle's top row) whose centres lie in
// the rounded rectangle, as offsets from its left edge; false when none do.
bool trecho_arredondado(int w, int h, int raio, int linha, int& ini, int& fim)
{
    if (w <= 0 || h <= 0 || linha < 0 || linha >= h)
        return false;
    raio = std::clamp(raio, 0, std::min(w, h) / 2);
    const double cy = linha + 0.5;
    double dy = 0.0;
    if (cy < raio)
        dy = raio - cy;
    else if (cy > h - raio)
        dy = cy - (h - raio);
    if (dy == 0.0) {
        ini = 0;
        fim = w - 1;
        return true;
    }
    if (dy > raio)
        return false;
    const double dx = std::sqrt(double(raio) * raio - dy * dy);
    ini = static_cast<int>(std::ceil(raio - dx - 0.5));
    fim = static_cast<int>(std::floor(w - raio + dx - 0.5));
    ini = std::max(ini, 0);
    fim = std::min(fim, w - 1);
    return ini <= fim;
}

}

void desenhar_linha(SDL_Surface* alvo, int x0, int y0, int x1, int y1, Cor cor)
{
    if (y0 == y1) {
        pintar_trecho(alvo, y0, std::min(x0, x1), std::max(x0, x1), cor);
        return;
    }
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int erro = dx + dy;
    for (;;) {
        pintar_trecho(alvo, y0, x0, x0, cor);
        if (x0 == x1 && y0 == y1)
            break;
        const int e2 = 2 * erro;
        if (e2 >= dy) {
            erro += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            erro += dx;
            y0 += sy;
        }
    }
}

void preencher_arredondado(SDL_Surface* alvo, const Retangulo& r, int raio, Cor cor)
{
    for (int linha = 0; linha < r.h; ++linha) {
        int ini, fim;
        if (trecho_arredondado(r.w, r.h, raio, linha, ini, fim))
            pintar_trecho(alvo, r.y + linha, r.x + ini, r.x + fim, cor);
    }
}

void contornar_arredondado(SDL_Surface* alvo, const Retangulo& r, int raio, int espessura, Cor cor)
{
    if (espessura <= 0)
        return;
    const int raio_externo = std::clamp(raio, 0, std::min(r.w, r.h) / 2);
    const int w_in = r.w - 2 * espessura, h_in = r.h - 2 * espessura;
    const int raio_interno = std::max(0, raio_externo - espessura);
    for (int linha = 0; linha < r.h; ++linha) {
        int ini, fim;
        if (!trecho_arredondado(r.w, r.h, raio_externo, linha, ini, fim))
            continue;
        int ini_in, fim_in;
        if (!trecho_arredondado(w_in, h_in, raio_interno, linha - espessura, ini_in, fim_in)) {
            pintar_trecho(alvo, r.y + linha, r.x + ini, r.x + fim, cor);
            continue;
        }
        ini_in += espessura;
        fim_in += espessura;
        if (ini < ini_in)
            pintar_trecho(alvo, r.y + linha, r.x + ini, r.x + ini_in - 1, cor);
        if (fim_in < fim)
            pintar_trecho(alvo, r.y + linha, r.x + fim_in + 1, r.x + fim, cor);
    }
}

namespace {

// Taps of a separable filter: for each target index, the first source index
// and the normalised weights that follow it.
struct Pesos {
    std::vector<int> inicio;
    std::vector<int> quantos;
    std::vector<float> valores;
    int largura_maxima = 0;
};

Pesos pesos_para(int n_origem, int n_alvo)
{
    Pesos p;
    p.inicio.resize(n_alvo);
    p.quantos.resize(n_alvo);
    const double escala = double(n_origem) / n_alvo;
    // A tent of half-width max(1, escala): bilinear when enlarging, an average
    // over every covered source pixel when shrinking.
    const double raio = std::max(1.0, escala);
    p.largura_maxima = static_cast<int>(std::ceil(2 * raio)) + 1;
    p.valores.assign(static_cast<std::size_t>(n_alvo) * p.largura_maxima, 0.0f);
    for (int i = 0; i < n_alvo; ++i) {
        const double centro = (i + 0.5) * escala - 0.5;
        const int primeiro = static_cast<int>(std::floor(centro - raio)) + 1;
        const int ultimo = static_cast<int>(std::ceil(centro + raio)) - 1;
        const int ini = std::max(0, primeiro);
        const int fim = std::min(n_origem - 1, ultimo);
        float* v = &p.valores[static_cast<std::size_t>(i) * p.largura_maxima];
        double soma = 0.0;
        // Taps beyond the edges are left out, and the rest renormalised: piling
        // them on the edge pixel would give the border too much of its weight.
        for (int j = ini; j <= fim; ++j) {
            const double peso = 1.0 - std::abs(j - centro) / raio;
            if (peso <= 0.0)
                continue;
            v[j - ini] = static_cast<float>(peso);
            soma += peso;
        }
        if (soma <= 0.0) {
            v[std::clamp(static_cast<int>(std::lround(centro)), ini, fim) - ini] = 1.0f;
            soma = 1.0;
        }
        for (int k = 0; k <= fim - ini; ++k)
            v[k] = static_cast<float>(v[k] / soma);
        p.inicio[i] = ini;
        p.quantos[i] = fim - ini + 1;
    }
    return p;
}

}

Imagem escalar_suave(SDL_Surface* origem, int w, int h)
{
    const bool paleta = SDL_ISPIXELFORMAT_INDEXED(origem->format->format);
    const Uint32 formato_final = paleta ? Uint32(SDL_PIXELFORMAT_RGBA32) : origem->format->format;
    Imagem rgba(SDL_ConvertSurfaceFormat(origem, SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba)
        falha_sdl("converter para escalar");
    Imagem destino(SDL_CreateRGBSurfaceWithFormat(0, std::max(w, 0), std::max(h, 0), 32, SDL_PIXELFORMAT_RGBA32));
    if (!destino)
        falha_sdl("superficie escalada");
    const int sw = rgba->w, sh = rgba->h;
    if (w > 0 && h > 0 && sw > 0 && sh > 0) {
        const Pesos ph = pesos_para(sw, w);
        const Pesos pv = pesos_para(sh, h);
        // Horizontal pass into premultiplied floats, one row of w pixels per source row.
        std::vector<float> meio(static_cast<std::size_t>(w) * sh * 4);
        {
            Trava trava(rgba.get());
            for (int y = 0; y < sh; ++y) {
                const auto* linha = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch;
                float* saida = &meio[static_cast<std::size_t>(y) * w * 4];
                for (int x = 0; x < w; ++x) {
                    const float* v = &ph.valores[static_cast<std::size_t>(x) * ph.largura_maxima];
                    const Uint8* px = linha + ph.inicio[x] * 4;
                    float r = 0, g = 0, b = 0, a = 0;
                    for (int k = 0; k < ph.quantos[x]; ++k, px += 4) {
                        const float pa = px[3] * v[k];
                        r += px[0] * pa;
                        g += px[1] * pa;
                        b += px[2] * pa;
                        a += pa;
                    }
                    saida[x * 4 + 0] = r;
                    saida[x * 4 + 1] = g;
                    saida[x * 4 + 2] = b;
                    saida[x * 4 + 3] = a;
                }
            }
        }
        Trava trava(destino.get());
        for (int y = 0; y < h; ++y) {
            auto* linha = static_cast<Uint8*>(destino->pixels) + y * destino->pitch;
            const float* v = &pv.valores[static_cast<std::size_t>(y) * pv.largura_maxima];
            for (int x = 0; x < w; ++x) {
                float r = 0, g = 0, b = 0, a = 0;
                const float* px = &meio[(static_cast<std::size_t>(pv.inicio[y]) * w + x) * 4];
                for (int k = 0; k < pv.quantos[y]; ++k, px += static_cast<std::size_t>(w) * 4) {
                    r += px[0] * v[k];
                    g += px[1] * v[k];
                    b += px[2] * v[k];
                    a += px[3] * v[k];
                }
                Uint8* o = linha + x * 4;
                if (a <= 0.0f) {
                    o[0] = o[1] = o[2] = o[3] = 0;
                    continue;
                }
                const auto canal = [a](float c) { return static_cast<Uint8>(std::clamp(c / a + 0.5f, 0.0f, 255.0f)); };
                o[0] = canal(r);
                o[1] = canal(g);
                o[2] = canal(b);
                o[3] = static_cast<Uint8>(std::clamp(a + 0.5f, 0.0f, 255.0f));
            }
        }
    }
    Imagem final_(formato_final == SDL_PIXELFORMAT_RGBA32 ? destino.release()
                                                          : SDL_ConvertSurfaceFormat(destino.get(), formato_final, 0));
    if (!final_)
        falha_sdl("converter imagem escalada");
    SDL_BlendMode modo = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(origem, &modo);
    SDL_SetSurfaceBlendMode(final_.get(), tem_alfa(final_.get()) ? modo : SDL_BLENDMODE_NONE);
    return final_;
}

namespace {

// (x + 127) / 255 for x up to 255 * 255, without a division.
inline std::uint32_t dividir_255(std::uint32_t x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// One row of ARGB8888 over RGB888 (the window's format), each channel rounded to
// nearest: c = (s * a + d * (255 - a) + 127) / 255. The unused top byte gets the
// alpha a + d * (255 - a) / 255, which costs nothing in the vector form.
void misturar_pixels(const std::uint32_t* origem, std::uint32_t* alvo, int n)
{
    for (int i = 0; i < n; ++i) {
        const std::uint32_t s = origem[i], d = alvo[i];
        const std::uint32_t a = s >> 24, resto = 255 - a;
        const std::uint32_t r = dividir_255(((s >> 16) & 0xFF) * a + ((d >> 16) & 0xFF) * resto);
        const std::uint32_t g = dividir_255(((s >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * resto);
        const std::uint32_t b = dividir_255((s & 0xFF) * a + (d & 0xFF) * resto);
        const std::uint32_t alfa = a + dividir_255((d >> 24) * resto);
        alvo[i] = (alfa << 24) | (r << 16) | (g << 8) | b;
    }
}

#if defined(__SSE2__)
// Two pixels in 16-bit lanes: the same formula, with the source's alpha lane taken
// as 255 so that the alpha comes out as a + d * (255 - a) / 255.
inline __m128i misturar_dois(__m128i s, __m128i s_opaco, __m128i d)
{
    const __m128i c255 = _mm_set1_epi16(255), c128 = _mm_set1_epi16(128);
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    __m128i x = _mm_add_epi16(_mm_mullo_epi16(s_opaco, a), _mm_mullo_epi16(d, _mm_sub_epi16(c255, a)));
    x = _mm_add_epi16(x, c128);
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}
#endif

void misturar_linha(const std::uint32_t* origem, std::uint32_t* alvo, int n)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), opaco = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(origem + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alvo + i));
        const __m128i s_opaco = _mm_or_si128(s, opaco);
        const __m128i baixo = misturar_dois(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(s_opaco, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i alto = misturar_dois(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(s_opaco, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(alvo + i), _mm_packus_epi16(baixo, alto));
    }
#endif
    misturar_pixels(origem + i, alvo + i, n - i);
}

// The copies and blends of every frame, done here rather than by SDL 2.26, which
// copies with non-temporal stores (the blends that follow then read the window back
// from memory) and blends pixel by pixel with branches: together they took most of
// a frame. Only a plain copy between equal 32-bit formats and ARGB8888 over RGB888,
// without colour key or modulation; false leaves the rest to SDL.
bool colar_direto(SDL_Surface* origem, SDL_Surface* alvo, int x, int y)
{
    const Uint32 fo = origem->format->format, fa = alvo->format->format;
    SDL_BlendMode modo = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(origem, &modo);
    const bool copia = (!tem_alfa(origem) || modo == SDL_BLENDMODE_NONE) && fo == fa && origem->format->BytesPerPixel == 4;
    const bool mistura = modo == SDL_BLENDMODE_BLEND && fo == SDL_PIXELFORMAT_ARGB8888 && fa == SDL_PIXELFORMAT_RGB888;
    if (!(copia || mistura) || SDL_MUSTLOCK(origem) || SDL_MUSTLOCK(alvo) || SDL_HasColorKey(origem))
        return false;
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetSurfaceColorMod(origem, &r, &g, &b);
    SDL_GetSurfaceAlphaMod(origem, &a);
    if ((r & g & b & a) != 255)
        return false;

    const SDL_Rect onde { x, y, origem->w, origem->h };
    SDL_Rect corte {};
    if (!SDL_IntersectRect(&onde, &alvo->clip_rect, &corte))
        return true;
    const auto* de = static_cast<const Uint8*>(origem->pixels) + (corte.y - y) * origem->pitch + (corte.x - x) * 4;
    auto* para = static_cast<Uint8*>(alvo->pixels) + corte.y * alvo->pitch + corte.x * 4;
    for (int linha = 0; linha < corte.h; ++linha, de += origem->pitch, para += alvo->pitch) {
        if (copia)
            std::memcpy(para, de, static_cast<std::size_t>(corte.w) * 4);
        else
            misturar_linha(reinterpret_cast<const std::uint32_t*>(de), reinterpret_cast<std::uint32_t*>(para), corte.w);
    }
    return true;
}

}

void colar(SDL_Surface* origem, SDL_Surface* alvo, int x, int y)
{
    if (colar_direto(origem, alvo, x, y))
        return;
    SDL_Rect onde { x, y, 0, 0 };
    if (SDL_BlitSurface(origem, nullptr, alvo, &onde) != 0)
        falha_sdl("copiar imagem");
}

}
