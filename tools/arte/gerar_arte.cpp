// Paints the launcher's art from nothing but code: the cover capa.jpg (a moonlit
// valley at dusk with a citadel and the game's name) and the circular emblem
// vyl.png (transparent outside its ring). Deterministic: the same build writes
// the same pictures.
//
// usage: velmoria_gerar_arte PASTA_DESTINO
// Any failure ends it with a message and a non-zero status.
#include "janela.h"
#include "platform/utf8.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

Rgba rgb(float r, float g, float b, float a = 1.0f)
{
    return { r / 255.0f, g / 255.0f, b / 255.0f, a };
}

Rgba misturar(Rgba x, Rgba y, float t)
{
    return { x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t };
}

float suave(float a, float b, float x)
{
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// A float canvas with straight (not premultiplied) colour.
class Tela {
public:
    Tela(int largura, int altura)
        : w(largura)
        , h(altura)
        , px(static_cast<std::size_t>(largura) * altura)
    {
    }

    Rgba& em(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }

    // Paints cor over the pixel with coverage `cobertura` (0..1).
    void sobre(int x, int y, Rgba cor, float cobertura = 1.0f)
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        const float a = std::clamp(cor.a * cobertura, 0.0f, 1.0f);
        if (a <= 0)
            return;
        Rgba& d = em(x, y);
        const float sai = a + d.a * (1 - a);
        if (sai <= 0)
            return;
        d.r = (cor.r * a + d.r * d.a * (1 - a)) / sai;
        d.g = (cor.g * a + d.g * d.a * (1 - a)) / sai;
        d.b = (cor.b * a + d.b * d.a * (1 - a)) / sai;
        d.a = sai;
    }

    void somar(int x, int y, Rgba luz, float quanto)
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        Rgba& d = em(x, y);
        d.r += luz.r * quanto;
        d.g += luz.g * quanto;
        d.b += luz.b * quanto;
    }

    velmoria::Imagem superficie() const
    {
        velmoria::Imagem s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
        if (!s)
            velmoria::falha_sdl("superficie " + std::to_string(w) + "x" + std::to_string(h));
        auto* bytes = static_cast<std::uint8_t*>(s->pixels);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Rgba& c = px[static_cast<std::size_t>(y) * w + x];
                std::uint8_t* o = bytes + y * s->pitch + x * 4;
                const auto canal = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
                o[0] = canal(c.r);
                o[1] = canal(c.g);
                o[2] = canal(c.b);
                o[3] = canal(c.a);
            }
        }
        return s;
    }

    int w, h;
    std::vector<Rgba> px;
};

std::uint32_t espalhar(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

float acaso(int a, int b, int semente)
{
    return espalhar(static_cast<std::uint32_t>(a) * 73856093U ^ static_cast<std::uint32_t>(b) * 19349663U ^ static_cast<std::uint32_t>(semente) * 83492791U)
        / 4294967295.0f;
}

// Smooth value noise in one and two dimensions, and their fractal sums.
float ruido1(float x, int semente)
{
    const int i = static_cast<int>(std::floor(x));
    const float f = x - i;
    const float u = f * f * (3 - 2 * f);
    return acaso(i, 0, semente) * (1 - u) + acaso(i + 1, 0, semente) * u;
}

float ruido2(float x, float y, int semente)
{
    const int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(y));
    const float fx = x - i, fy = y - j;
    const float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
    const float a = acaso(i, j, semente), b = acaso(i + 1, j, semente);
    const float c = acaso(i, j + 1, semente), d = acaso(i + 1, j + 1, semente);
    return (a * (1 - ux) + b * ux) * (1 - uy) + (c * (1 - ux) + d * ux) * uy;
}

float fractal1(float x, int semente, int oitavas = 6)
{
    float soma = 0, amplitude = 0.5f, total = 0;
    for (int o = 0; o < oitavas; ++o) {
        soma += amplitude * ruido1(x, semente + o * 31);
        total += amplitude;
        x *= 2.03f;
        amplitude *= 0.5f;
    }
    return soma / total;
}

float fractal2(float x, float y, int semente, int oitavas = 5)
{
    float soma = 0, amplitude = 0.5f, total = 0;
    for (int o = 0; o < oitavas; ++o) {
        soma += amplitude * ruido2(x, y, semente + o * 17);
        total += amplitude;
        x *= 2.01f;
        y *= 2.01f;
        amplitude *= 0.5f;
    }
    return soma / total;
}

// A ridge line: the height (y) of a mountain layer at column x. `picos` blends
// rolling noise (0) with ridged noise (1), which gives sharp crests.
struct Cordilheira {
    float base, amplitude, frequencia;
    int semente;
    float picos;

    float altura(float x) const
    {
        const float n = fractal1(x * frequencia, semente);
        const float crista = 1.0f - std::abs(fractal1(x * frequencia * 0.7f, semente + 5) * 2 - 1);
        return base - amplitude * ((1 - picos) * n + picos * crista * crista);
    }
};

// ---- the cover ---------------------------------------------------------------

constexpr int CW = 1200, CH = 800;
constexpr float LUA_X = 1000, LUA_Y = 250, LUA_R = 58;

void pintar_ceu(Tela& t)
{
    const Rgba topo = rgb(10, 12, 34), meio = rgb(52, 36, 88), baixo = rgb(196, 104, 104), horizonte = rgb(246, 170, 110);
    for (int y = 0; y < CH; ++y) {
        const float v = y / 560.0f;
        Rgba c = v < 0.55f ? misturar(topo, meio, suave(0, 0.55f, v))
            : v < 0.85f    ? misturar(meio, baixo, suave(0.55f, 0.85f, v))
                           : misturar(baixo, horizonte, suave(0.85f, 1.0f, v));
        for (int x = 0; x < CW; ++x) {
            Rgba p = c;
            // Faint clouds drifting across the dusk.
            const float nuvem = suave(0.55f, 0.8f, fractal2(x / 260.0f, y / 70.0f, 11)) * suave(120, 330, y) * (1 - suave(420, 520, y));
            p = misturar(p, rgb(120, 80, 130), nuvem * 0.45f);
            // The moon's glow.
            const float d = std::hypot(x - LUA_X, y - LUA_Y);
            const float brilho = std::exp(-d / 140.0f) * 0.55f + std::exp(-d / 40.0f) * 0.25f;
            p.r += 0.85f * brilho;
            p.g += 0.80f * brilho;
            p.b += 0.72f * brilho;
            p.a = 1;
            t.em(x, y) = p;
        }
    }
    // Stars, fewer and dimmer toward the horizon.
    for (int i = 0; i < 900; ++i) {
        const float x = acaso(i, 1, 5) * CW, y = std::pow(acaso(i, 2, 5), 1.6f) * 430;
        const float forca = (0.3f + 0.7f * acaso(i, 3, 5)) * (1 - suave(200, 430, y));
        if (std::hypot(x - LUA_X, y - LUA_Y) < LUA_R * 2.2f)
            continue;
        const float raio = acaso(i, 4, 5) < 0.06f ? 1.6f : 0.8f;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
                const float d = std::hypot(px + 0.5f - x, py + 0.5f - y);
                t.somar(px, py, rgb(255, 246, 230), forca * std::exp(-(d * d) / (raio * raio)));
            }
    }
}

void pintar_lua(Tela& t)
{
    for (int y = static_cast<int>(LUA_Y - LUA_R - 2); y <= LUA_Y + LUA_R + 2; ++y)
        for (int x = static_cast<int>(LUA_X - LUA_R - 2); x <= LUA_X + LUA_R + 2; ++x) {
            const float d = std::hypot(x + 0.5f - LUA_X, y + 0.5f - LUA_Y);
            const float cobertura = std::clamp(LUA_R - d + 0.5f, 0.0f, 1.0f);
            if (cobertura <= 0)
                continue;
            const float mares = suave(0.45f, 0.7f, fractal2(x / 22.0f, y / 22.0f, 3));
            const float borda = suave(LUA_R * 0.6f, LUA_R, d);
            Rgba c = misturar(rgb(255, 248, 228), rgb(214, 200, 190), mares * 0.6f);
            c = misturar(c, rgb(240, 214, 190), borda * 0.5f);
            t.sobre(x, y, c, cobertura);
        }
}

// Fills everything below the ridge with cor, with light along the crest.
void pintar_camada(Tela& t, const Cordilheira& c, Rgba cor, Rgba luz, float alcance_luz, float nevoa)
{
    for (int x = 0; x < CW; ++x) {
        const float topo = c.altura(static_cast<float>(x));
        // The rim light swells and fades smoothly along the range, strongest toward the moon.
        const float voltado = (0.25f + 0.75f * suave(0.3f, 0.7f, ruido1(x / 110.0f, c.semente + 3)))
            * (1 - 0.6f * std::abs(x - LUA_X) / CW);
        for (int y = std::max(0, static_cast<int>(topo) - 1); y < CH; ++y) {
            const float cobertura = std::clamp(y + 1 - topo, 0.0f, 1.0f);
            const float abaixo = y - topo;
            Rgba p = misturar(cor, luz, voltado * (1 - suave(0, alcance_luz, abaixo)));
            // Texture on the slopes, and haze that thickens toward the bottom.
            const float rocha = fractal2(x / 38.0f, y / 24.0f, c.semente + 7) - 0.5f;
            p.r += rocha * 0.06f;
            p.g += rocha * 0.05f;
            p.b += rocha * 0.06f;
            p = misturar(p, rgb(150, 110, 150), nevoa * suave(0, 220, abaixo));
            t.sobre(x, y, p, cobertura);
        }
    }
}

void pintar_nevoa(Tela& t, float y0, float y1, Rgba cor, float forca, int semente)
{
    for (int y = static_cast<int>(y0); y < y1 && y < CH; ++y)
        for (int x = 0; x < CW; ++x) {
            const float faixa = suave(y0, (y0 + y1) / 2, y) * (1 - suave((y0 + y1) / 2, y1, y));
            const float n = fractal2(x / 180.0f, y / 26.0f, semente);
            t.sobre(x, y, cor, faixa * forca * suave(0.3f, 0.75f, n));
        }
}

// Fills the polygon (even-odd), antialiased by 4x4 samples a pixel.
void poligono(Tela& t, const std::vector<SDL_FPoint>& pts, Rgba cor)
{
    float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f;
    for (auto p : pts) {
        minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    }
    for (int y = static_cast<int>(miny); y <= maxy; ++y)
        for (int x = static_cast<int>(minx); x <= maxx; ++x) {
            int dentro = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const float px = x + (sx + 0.5f) / 4, py = y + (sy + 0.5f) / 4;
                    bool in = false;
                    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                        if ((pts[i].y > py) != (pts[j].y > py)
                            && px < (pts[j].x - pts[i].x) * (py - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
                            in = !in;
                    }
                    dentro += in;
                }
            t.sobre(x, y, cor, dentro / 16.0f);
        }
}

void brilho_quente(Tela& t, float cx, float cy, float raio, float forca)
{
    for (int y = static_cast<int>(cy - raio * 4); y <= cy + raio * 4; ++y)
        for (int x = static_cast<int>(cx - raio * 4); x <= cx + raio * 4; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            t.somar(x, y, rgb(255, 186, 96), forca * std::exp(-(d * d) / (raio * raio)));
        }
}

// Where the citadel stands: a little above the highest crest of its range there.
float chao_cidadela(const Cordilheira& apoio)
{
    float chao = 1e9f;
    for (float x = 270; x < 470; x += 1)
        chao = std::min(chao, apoio.altura(x));
    return chao - 6;
}

// The rock the citadel stands on; drawn before its range, which then covers its foot.
void pintar_rocha(Tela& t, const Cordilheira& apoio)
{
    const float chao = chao_cidadela(apoio);
    std::vector<SDL_FPoint> rocha;
    const float pe_esq = apoio.altura(190) + 8, pe_dir = apoio.altura(560) + 8;
    for (int k = 0; k <= 6; ++k) {
        const float f = k / 6.0f;
        rocha.push_back({ 190 + 76 * f + 8 * acaso(k, 1, 14), pe_esq + (chao - pe_esq) * std::sqrt(f) });
    }
    for (float x = 280; x <= 456; x += 16)
        rocha.push_back({ x, chao - 2 + 5 * acaso(static_cast<int>(x), 3, 13) });
    for (int k = 0; k <= 6; ++k) {
        const float f = k / 6.0f;
        rocha.push_back({ 470 + 90 * f - 8 * acaso(k, 2, 14), chao + (pe_dir - chao) * f * f });
    }
    rocha.push_back({ 560, pe_dir + 60 });
    rocha.push_back({ 190, pe_esq + 60 });
    poligono(t, rocha, rgb(58, 42, 84));
}

// A citadel on the crest of the middle range: towers with pointed roofs, a
// wall between them and a few lit windows.
void pintar_cidadela(Tela& t, const Cordilheira& apoio, Rgba cor)
{
    struct Torre {
        float x, largura, altura, telhado;
    };
    const Torre torres[] = {
        { 286, 22, 70, 34 }, { 318, 30, 118, 52 }, { 356, 40, 170, 74 }, { 402, 26, 104, 44 }, { 434, 20, 66, 30 },
    };
    const float chao = chao_cidadela(apoio);
    // The wall.
    poligono(t, { { 276, chao }, { 276, chao - 40 }, { 460, chao - 40 }, { 460, chao } }, cor);
    for (float x = 278; x < 456; x += 12)
        poligono(t, { { x, chao - 40 }, { x, chao - 47 }, { x + 6, chao - 47 }, { x + 6, chao - 40 } }, cor);
    for (const Torre& tr : torres) {
        const float esq = tr.x - tr.largura / 2, dir = tr.x + tr.largura / 2, topo = chao - tr.altura;
        poligono(t, { { esq, chao }, { esq, topo }, { dir, topo }, { dir, chao } }, cor);
        poligono(t, { { esq - 4, topo }, { tr.x, topo - tr.telhado }, { dir + 4, topo } }, cor);
        // A thin spire with a pennant on the tallest.
        if (tr.altura > 150) {
            poligono(t, { { tr.x - 1, topo - tr.telhado + 2 }, { tr.x - 1, topo - tr.telhado - 26 }, { tr.x + 1, topo - tr.telhado - 26 }, { tr.x + 1, topo - tr.telhado + 2 } }, cor);
            poligono(t, { { tr.x + 1, topo - tr.telhado - 26 }, { tr.x + 16, topo - tr.telhado - 21 }, { tr.x + 1, topo - tr.telhado - 16 } }, cor);
        }
        for (int k = 0; k < 3; ++k) {
            if (acaso(static_cast<int>(tr.x), k, 9) < 0.35f)
                continue;
            const float jy = topo + 16 + k * 26, jx = tr.x - 3;
            if (jy > chao - 10)
                break;
            poligono(t, { { jx, jy + 9 }, { jx, jy + 2 }, { jx + 3, jy }, { jx + 6, jy + 2 }, { jx + 6, jy + 9 } }, rgb(255, 206, 130));
            brilho_quente(t, jx + 3, jy + 5, 6, 0.18f);
        }
    }
}

// Pines along the crest of the near hills.
void pintar_pinheiros(Tela& t, const Cordilheira& c, Rgba cor)
{
    for (int i = 0; i < 140; ++i) {
        const float x = acaso(i, 7, 21) * CW;
        const float alto = 22 + acaso(i, 8, 21) * 46;
        const float base = c.altura(x) + 6;
        const float largo = alto * 0.34f;
        std::vector<SDL_FPoint> pts;
        const int niveis = 4;
        pts.push_back({ x, base - alto });
        for (int n = 1; n <= niveis; ++n) {
            const float y = base - alto + alto * n / niveis;
            pts.push_back({ x + largo * n / niveis, y });
            if (n < niveis)
                pts.push_back({ x + largo * n / niveis * 0.45f, y });
        }
        pts.push_back({ x - largo, base });
        for (int n = niveis - 1; n >= 1; --n) {
            const float y = base - alto + alto * n / niveis;
            pts.push_back({ x - largo * n / niveis * 0.45f, y });
            pts.push_back({ x - largo * n / niveis, y });
        }
        poligono(t, pts, cor);
    }
}

// The game's name in a warm gold, with a dark halo so it reads over the sky.
void pintar_titulo(Tela& t)
{
    const velmoria::Fonte fonte = velmoria::abrir_fonte("DejaVu Serif", 92, true);
    const std::string letras = "VELMORIA";
    const int espaco = 14;
    std::vector<velmoria::Imagem> glifos;
    int largura = 0, altura = 0;
    for (char c : letras) {
        const char texto[2] = { c, 0 };
        const velmoria::Imagem g(TTF_RenderUTF8_Blended(fonte.get(), texto, SDL_Color { 255, 255, 255, 255 }));
        if (!g)
            velmoria::falha_sdl(std::string("letra ") + c);
        velmoria::Imagem r(SDL_ConvertSurfaceFormat(g.get(), SDL_PIXELFORMAT_RGBA32, 0));
        if (!r)
            velmoria::falha_sdl(std::string("converter letra ") + c);
        largura += r->w + espaco;
        altura = std::max(altura, r->h);
        glifos.push_back(std::move(r));
    }
    largura -= espaco;

    // Coverage of the whole word, then a blurred copy for the halo.
    Tela palavra(largura + 80, altura + 80);
    int x0 = 40;
    for (const velmoria::Imagem& g : glifos) {
        const auto* b = static_cast<const std::uint8_t*>(g->pixels);
        for (int y = 0; y < g->h; ++y)
            for (int x = 0; x < g->w; ++x)
                palavra.em(x0 + x, 40 + y).a = std::max(palavra.em(x0 + x, 40 + y).a, b[y * g->pitch + x * 4 + 3] / 255.0f);
        x0 += g->w + espaco;
    }
    std::vector<float> halo(palavra.px.size());
    const int r = 10;
    for (int y = 0; y < palavra.h; ++y)
        for (int x = 0; x < palavra.w; ++x) {
            float s = 0;
            for (int k = -r; k <= r; ++k)
                s += palavra.em(std::clamp(x + k, 0, palavra.w - 1), y).a;
            halo[static_cast<std::size_t>(y) * palavra.w + x] = s / (2 * r + 1);
        }
    std::vector<float> halo2(halo.size());
    for (int y = 0; y < palavra.h; ++y)
        for (int x = 0; x < palavra.w; ++x) {
            float s = 0;
            for (int k = -r; k <= r; ++k)
                s += halo[static_cast<std::size_t>(std::clamp(y + k, 0, palavra.h - 1)) * palavra.w + x];
            halo2[static_cast<std::size_t>(y) * palavra.w + x] = s / (2 * r + 1);
        }

    const int ox = CW / 2 - palavra.w / 2, oy = 40;
    for (int y = 0; y < palavra.h; ++y)
        for (int x = 0; x < palavra.w; ++x) {
            t.sobre(ox + x, oy + y + 4, rgb(8, 6, 20), std::min(1.0f, halo2[static_cast<std::size_t>(y) * palavra.w + x] * 1.6f) * 0.75f);
        }
    for (int y = 0; y < palavra.h; ++y) {
        const float v = std::clamp((y - 40.0f) / altura, 0.0f, 1.0f);
        Rgba ouro = v < 0.5f ? misturar(rgb(255, 240, 196), rgb(236, 190, 104), v * 2) : misturar(rgb(236, 190, 104), rgb(168, 102, 44), (v - 0.5f) * 2);
        for (int x = 0; x < palavra.w; ++x) {
            const float a = palavra.em(x, y).a;
            // A thin dark outline: the coverage one pixel down and right.
            const float sombra = (x > 1 && y > 1) ? palavra.em(x - 2, y - 2).a : 0.0f;
            t.sobre(ox + x, oy + y, rgb(40, 20, 10), sombra * 0.8f);
            t.sobre(ox + x, oy + y, ouro, a);
        }
    }
}

void capa(const std::filesystem::path& destino)
{
    Tela t(CW, CH);
    pintar_ceu(t);
    pintar_lua(t);
    const Cordilheira distante { 520, 230, 1 / 330.0f, 41, 0.75f };
    const Cordilheira media { 600, 170, 1 / 240.0f, 42, 0.8f };
    const Cordilheira proxima { 700, 80, 1 / 300.0f, 43, 0.2f };
    pintar_camada(t, distante, rgb(112, 82, 130), rgb(226, 170, 170), 60, 0.25f);
    pintar_nevoa(t, 470, 600, rgb(236, 170, 160, 0.55f), 0.7f, 51);
    pintar_rocha(t, media);
    pintar_camada(t, media, rgb(58, 42, 84), rgb(160, 110, 140), 40, 0.3f);
    pintar_cidadela(t, media, rgb(50, 36, 74));
    pintar_nevoa(t, 560, 700, rgb(190, 140, 170, 0.5f), 0.6f, 52);
    pintar_camada(t, proxima, rgb(22, 18, 36), rgb(70, 48, 74), 16, 0.1f);
    pintar_pinheiros(t, proxima, rgb(18, 14, 30));
    pintar_titulo(t);

    const velmoria::Imagem opaca(SDL_ConvertSurfaceFormat(t.superficie().get(), SDL_PIXELFORMAT_RGB24, 0));
    if (!opaca)
        velmoria::falha_sdl("converter capa");
    const auto caminho = velmoria::texto_utf8(destino / "capa.jpg");
    if (IMG_SaveJPG(opaca.get(), caminho.c_str(), 90) != 0)
        velmoria::falha_sdl(caminho);
}

// ---- the emblem --------------------------------------------------------------

constexpr int EW = 256;

// Coverage of a shape from its signed distance in pixels (negative inside).
float cobertura(float d)
{
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

float dist_segmento(float px, float py, float ax, float ay, float bx, float by)
{
    const float vx = bx - ax, vy = by - ay;
    const float h = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    return std::hypot(px - ax - vx * h, py - ay - vy * h);
}

void emblema(const std::filesystem::path& destino)
{
    Tela t(EW, EW);
    const float c = EW / 2.0f;
    const float r_fora = 124, r_anel = 108, r_disco = 100;
    for (int y = 0; y < EW; ++y)
        for (int x = 0; x < EW; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float dx = px - c, dy = py - c;
            const float d = std::hypot(dx, dy);
            // The gold ring, lit from the top left.
            const float luz = std::clamp(0.5f - (dx + dy) / (2.8f * r_fora), 0.0f, 1.0f);
            Rgba ouro = misturar(rgb(150, 92, 36), rgb(255, 226, 150), luz);
            const float sulco = std::abs(d - (r_fora + r_anel) / 2);
            ouro = misturar(ouro, rgb(110, 64, 24), (1 - suave(0, 2.2f, sulco)) * 0.7f);
            t.sobre(x, y, ouro, cobertura(d - r_fora));
            // The night disc inside, with a soft glow at its heart.
            const float v = std::clamp(d / r_disco, 0.0f, 1.0f);
            Rgba noite = misturar(rgb(52, 60, 124), rgb(14, 16, 44), v);
            noite = misturar(noite, rgb(30, 20, 60), suave(0.4f, 0.8f, fractal2(px / 30.0f, py / 30.0f, 77)) * 0.4f);
            t.sobre(x, y, rgb(40, 22, 10), cobertura(d - r_anel) * 0.9f);
            t.sobre(x, y, noite, cobertura(d - r_disco));
            // Small stars in the disc.
            for (int i = 0; i < 14; ++i) {
                const float sx = c + (acaso(i, 1, 90) - 0.5f) * 150, sy = c + (acaso(i, 2, 90) - 0.5f) * 150;
                const float ds = std::hypot(px - sx, py - sy);
                if (std::hypot(sx - c, sy - c) < r_disco - 8)
                    t.somar(x, y, rgb(255, 240, 210), std::exp(-ds * ds / 1.4f) * 0.9f);
            }
        }
    // The crescent above and the V below it, in the ring's gold.
    for (int y = 0; y < EW; ++y)
        for (int x = 0; x < EW; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float lua = std::max(std::hypot(px - c, py - 82) - 26, -(std::hypot(px - c - 11, py - 74) - 22));
            const float traco = 11;
            const float v = std::min(dist_segmento(px, py, c - 52, 108, c, 196), dist_segmento(px, py, c + 52, 108, c, 196)) - traco;
            // Flat serifs: two boxes across the tops of the strokes.
            const auto caixa = [&](float cx, float cy, float meia_l, float meia_a) {
                const float qx = std::abs(px - cx) - meia_l, qy = std::abs(py - cy) - meia_a;
                return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f);
            };
            const float serifas = std::min(caixa(c - 54, 106, 20, 5), caixa(c + 54, 106, 20, 5));
            const float forma = std::min({ lua, v, serifas });
            const float luz = std::clamp(0.75f - (py - 70) / 180.0f, 0.0f, 1.0f);
            Rgba ouro = misturar(rgb(196, 128, 52), rgb(255, 236, 170), luz);
            t.sobre(x + 2, y + 3, rgb(6, 4, 16, 0.6f), cobertura(forma));
            t.sobre(x, y, ouro, cobertura(forma));
        }
    const auto caminho = velmoria::texto_utf8(destino / "vyl.png");
    if (IMG_SavePNG(t.superficie().get(), caminho.c_str()) != 0)
        velmoria::falha_sdl(caminho);
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s PASTA_DESTINO\n", argv[0]);
        return 2;
    }
    try {
        // Decoders and fonts only: nothing here opens a window.
        velmoria::BibliotecaGrafica biblioteca(0);
        const int formatos = IMG_INIT_JPG | IMG_INIT_PNG;
        if ((IMG_Init(0) & formatos) != formatos || !TTF_WasInit())
            velmoria::falha_sdl("iniciar SDL_image e SDL_ttf");
        const std::filesystem::path destino = velmoria::caminho_utf8(argv[1]);
        capa(destino);
        emblema(destino);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
