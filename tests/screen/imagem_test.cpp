#include "imagem.h"

#include "tela_teste.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmoria {
namespace {

using teste::perto;
using teste::pixel;

Imagem superficie(int w, int h, Uint32 formato, Cor cor)
{
    Imagem s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, formato));
    SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, cor.r, cor.g, cor.b, cor.a));
    return s;
}

bool igual(Cor a, Cor b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// '#' where the pixel holds cor, '.' elsewhere, one text per row.
std::vector<std::string> mascara(SDL_Surface* s, Cor cor)
{
    std::vector<std::string> linhas;
    for (int y = 0; y < s->h; ++y) {
        std::string l;
        for (int x = 0; x < s->w; ++x)
            l += igual(pixel(s, x, y), cor) ? '#' : '.';
        linhas.push_back(l);
    }
    return linhas;
}

constexpr Cor VERMELHO { 255, 0, 0, 255 };

TEST(Imagem, RetanguloCheioEscreveCorEAlfaSemMisturarEmSuperficieComAlfa)
{
    Imagem s = superficie(40, 14, SDL_PIXELFORMAT_ARGB8888, VERMELHO);
    preencher_arredondado(s.get(), { 0, 0, 40, 14 }, 7, C_BARRA_BG);
    EXPECT_TRUE(igual(pixel(s.get(), 20, 7), C_BARRA_BG)) << pixel(s.get(), 20, 7);
    EXPECT_TRUE(igual(pixel(s.get(), 0, 7), C_BARRA_BG));
    EXPECT_TRUE(igual(pixel(s.get(), 39, 6), C_BARRA_BG));
    // Outside the rounding the pixels keep what they held.
    EXPECT_TRUE(igual(pixel(s.get(), 0, 0), VERMELHO));
    EXPECT_TRUE(igual(pixel(s.get(), 39, 13), VERMELHO));
}

TEST(Imagem, CorTranslucidaEMisturadaEmSuperficieOpaca)
{
    Imagem s = superficie(10, 10, SDL_PIXELFORMAT_RGB888, { 200, 100, 0 });
    preencher_arredondado(s.get(), { 0, 0, 10, 10 }, 0, { 0, 0, 200, 128 });
    EXPECT_TRUE(perto(pixel(s.get(), 5, 5), teste::sobre({ 0, 0, 200 }, { 200, 100, 0 }, 128), 1));
}

TEST(Imagem, CantosArredondadosSaoSimetricos)
{
    struct Caso {
        int w, h, raio;
    };
    for (const Caso c : { Caso { 184, 10, 5 }, Caso { 740, 14, 7 }, Caso { 13, 9, 4 }, Caso { 10, 10, 99 }, Caso { 7, 3, 0 } }) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " raio " + std::to_string(c.raio));
        Imagem s = superficie(c.w, c.h, SDL_PIXELFORMAT_ARGB8888, { 0, 0, 0, 0 });
        preencher_arredondado(s.get(), { 0, 0, c.w, c.h }, c.raio, C_BARRA_FILL);
        const auto m = mascara(s.get(), C_BARRA_FILL);
        for (int y = 0; y < c.h; ++y) {
            EXPECT_EQ(m[y], std::string(m[y].rbegin(), m[y].rend())) << "linha " << y;
            EXPECT_EQ(m[y], m[c.h - 1 - y]) << "linha " << y;
        }
        // The middle row reaches both edges; a corner pixel is cut off once there is a radius.
        EXPECT_EQ(m[c.h / 2], std::string(c.w, '#'));
        EXPECT_EQ(m[0][0], c.raio > 1 ? '.' : '#');
    }
}

TEST(Imagem, PilulaDeDezPixelsTemOFormatoEsperado)
{
    Imagem s = superficie(12, 10, SDL_PIXELFORMAT_ARGB8888, { 0, 0, 0, 0 });
    preencher_arredondado(s.get(), { 0, 0, 12, 10 }, 5, C_BARRA_FILL);
    const std::vector<std::string> esperado = {
        "...######...",
        ".##########.",
        ".##########.",
        "############",
        "############",
        "############",
        "############",
        ".##########.",
        ".##########.",
        "...######...",
    };
    EXPECT_EQ(mascara(s.get(), C_BARRA_FILL), esperado);
}

TEST(Imagem, ContornoTemALarguraDadaDentroDoRetangulo)
{
    Imagem s = superficie(30, 14, SDL_PIXELFORMAT_ARGB8888, { 0, 0, 0, 0 });
    contornar_arredondado(s.get(), { 0, 0, 30, 14 }, 7, 2, C_BARRA_BORDA);
    const auto m = mascara(s.get(), C_BARRA_BORDA);
    EXPECT_EQ(m[7], "##..........................##");
    EXPECT_EQ(m[0].substr(10, 10), "##########");
    EXPECT_EQ(m[1].substr(10, 10), "##########");
    EXPECT_EQ(m[2].substr(10, 10), "..........");
    EXPECT_EQ(m[12].substr(10, 10), "##########");
    EXPECT_EQ(m[13].substr(10, 10), "##########");
    EXPECT_EQ(m[0][0], '.');
    // Nothing inside the ring is touched.
    EXPECT_TRUE(igual(pixel(s.get(), 15, 7), { 0, 0, 0, 0 }));
}

TEST(Imagem, LinhaIncluiAsPontasEERecortadaNaSuperficie)
{
    Imagem s = superficie(8, 8, SDL_PIXELFORMAT_ARGB8888, { 0, 0, 0, 0 });
    desenhar_linha(s.get(), -5, 2, 100, 2, { 1, 2, 3, 77 });
    desenhar_linha(s.get(), 0, 4, 3, 7, VERMELHO);
    const auto m = mascara(s.get(), { 1, 2, 3, 77 });
    EXPECT_EQ(m[2], "########");
    EXPECT_EQ(m[1], "........");
    const auto d = mascara(s.get(), VERMELHO);
    EXPECT_EQ(d[4], "#.......");
    EXPECT_EQ(d[5], ".#......");
    EXPECT_EQ(d[7], "...#....");
    desenhar_linha(s.get(), -3, -3, -1, 20, VERMELHO); // wholly outside: nothing, no fault
}

TEST(Escala, DaOTamanhoPedidoEMantemUmaCorUniforme)
{
    for (auto [w, h] : { std::pair { 900, 600 }, std::pair { 44, 44 }, std::pair { 1, 1 }, std::pair { 2000, 3 } }) {
        Imagem origem = superficie(300, 120, SDL_PIXELFORMAT_ARGB8888, { 10, 130, 250, 255 });
        Imagem r = escalar_suave(origem.get(), w, h);
        ASSERT_EQ(r->w, w);
        ASSERT_EQ(r->h, h);
        EXPECT_EQ(r->format->format, origem->format->format);
        for (auto [x, y] : { std::pair { 0, 0 }, std::pair { w - 1, h - 1 }, std::pair { w / 2, h / 2 } })
            EXPECT_TRUE(igual(pixel(r.get(), x, y), { 10, 130, 250, 255 }));
    }
}

TEST(Escala, ReducaoGrandeFazAMediaSemSerrilhado)
{
    // One-pixel stripes: sampling a few source pixels would give black or white.
    Imagem origem = superficie(400, 400, SDL_PIXELFORMAT_ARGB8888, { 0, 0, 0, 255 });
    for (int x = 0; x < 400; x += 2) {
        SDL_Rect listra { x, 0, 1, 400 };
        SDL_FillRect(origem.get(), &listra, SDL_MapRGBA(origem->format, 255, 255, 255, 255));
    }
    Imagem r = escalar_suave(origem.get(), 11, 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            EXPECT_TRUE(perto(pixel(r.get(), x, y), { 128, 128, 128 }, 12)) << x << "," << y;
}

TEST(Escala, TransparenciaNaoEscureceAsBordasEOAlfaEMediado)
{
    // Left half opaque white, right half transparent black.
    Imagem origem = superficie(64, 64, SDL_PIXELFORMAT_ARGB8888, { 0, 0, 0, 0 });
    SDL_Rect metade { 0, 0, 32, 64 };
    SDL_FillRect(origem.get(), &metade, SDL_MapRGBA(origem->format, 255, 255, 255, 255));
    Imagem r = escalar_suave(origem.get(), 7, 7);
    ASSERT_NE(r->format->Amask, 0u);
    const Cor borda = pixel(r.get(), 3, 3);
    EXPECT_GT(borda.a, 60);
    EXPECT_LT(borda.a, 200);
    EXPECT_TRUE(perto(borda, { 255, 255, 255 }, 1)) << borda;
    EXPECT_EQ(pixel(r.get(), 0, 3).a, 255);
    EXPECT_EQ(pixel(r.get(), 6, 3).a, 0);
}

TEST(Escala, AmpliacaoInterpolaSuavemente)
{
    Imagem origem = superficie(2, 1, SDL_PIXELFORMAT_ARGB8888, { 0, 0, 0, 255 });
    SDL_Rect direita { 1, 0, 1, 1 };
    SDL_FillRect(origem.get(), &direita, SDL_MapRGBA(origem->format, 200, 200, 200, 255));
    Imagem r = escalar_suave(origem.get(), 8, 1);
    int anterior = -1;
    for (int x = 0; x < 8; ++x) {
        const int v = pixel(r.get(), x, 0).r;
        EXPECT_GE(v, anterior);
        anterior = v;
    }
    EXPECT_EQ(pixel(r.get(), 0, 0).r, 0);
    EXPECT_EQ(pixel(r.get(), 7, 0).r, 200);
    EXPECT_GT(pixel(r.get(), 4, 0).r, 50);
    EXPECT_LT(pixel(r.get(), 3, 0).r, 150);
}

TEST(Colar, MisturaPeloAlfaOuCopiaOpaca)
{
    Imagem tela = superficie(4, 4, SDL_PIXELFORMAT_RGB888, { 100, 100, 100 });
    Imagem translucida = superficie(2, 2, SDL_PIXELFORMAT_ARGB8888, { 200, 0, 0, 128 });
    colar(translucida.get(), tela.get(), 0, 0);
    EXPECT_TRUE(perto(pixel(tela.get(), 1, 1), teste::sobre({ 200, 0, 0 }, { 100, 100, 100 }, 128)));
    EXPECT_TRUE(perto(pixel(tela.get(), 2, 2), { 100, 100, 100 }, 0));
    Imagem opaca = superficie(2, 2, SDL_PIXELFORMAT_RGB888, { 1, 2, 3 });
    colar(opaca.get(), tela.get(), 2, 2);
    EXPECT_TRUE(perto(pixel(tela.get(), 3, 3), { 1, 2, 3 }, 0));
}

TEST(Colar, SegueOModoDaImagemSemMudaLo)
{
    struct Caso {
        Uint32 formato_origem;
        SDL_BlendMode modo;
        Uint32 formato_alvo;
        bool misturada;
    };
    const Caso casos[] = {
        { SDL_PIXELFORMAT_ARGB8888, SDL_BLENDMODE_BLEND, SDL_PIXELFORMAT_RGB888, true },
        { SDL_PIXELFORMAT_ARGB8888, SDL_BLENDMODE_NONE, SDL_PIXELFORMAT_RGB888, false },
        { SDL_PIXELFORMAT_ARGB8888, SDL_BLENDMODE_NONE, SDL_PIXELFORMAT_ARGB8888, false },
        { SDL_PIXELFORMAT_ARGB8888, SDL_BLENDMODE_BLEND, SDL_PIXELFORMAT_ABGR8888, true },
        { SDL_PIXELFORMAT_RGB888, SDL_BLENDMODE_BLEND, SDL_PIXELFORMAT_RGB888, false },
        { SDL_PIXELFORMAT_RGB888, SDL_BLENDMODE_NONE, SDL_PIXELFORMAT_RGB888, false },
    };
    const Cor cor { 200, 0, 0, 128 }, fundo { 100, 100, 100 };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << SDL_GetPixelFormatName(c.formato_origem) << " mode " << c.modo << " onto "
                                        << SDL_GetPixelFormatName(c.formato_alvo));
        Imagem tela = superficie(4, 4, c.formato_alvo, fundo);
        Imagem origem = superficie(2, 2, c.formato_origem, cor);
        ASSERT_EQ(SDL_SetSurfaceBlendMode(origem.get(), c.modo), 0);
        colar(origem.get(), tela.get(), 0, 0);
        SDL_BlendMode depois = SDL_BLENDMODE_MOD;
        SDL_GetSurfaceBlendMode(origem.get(), &depois);
        EXPECT_EQ(depois, c.modo);
        const Cor esperada = c.misturada ? teste::sobre(cor, fundo, cor.a) : Cor { cor.r, cor.g, cor.b };
        EXPECT_TRUE(perto(pixel(tela.get(), 1, 1), esperada, 1));
    }
}

// Every alpha over one background, in rows long enough for the vector path and its
// tail, placed partly outside the target so the clipping offsets matter too.
TEST(Colar, MisturaCadaAlfaArredondadoTambemRecortada)
{
    struct Caso {
        int x, y;
    };
    const Caso casos[] = { { 0, 0 }, { -3, 0 }, { 5, -1 }, { -7, 1 } };
    const Cor fundo { 90, 160, 230 };
    constexpr int largura = 259, altura = 3;
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << "em (" << c.x << ", " << c.y << ")");
        Imagem tela = superficie(largura, altura, SDL_PIXELFORMAT_RGB888, fundo);
        Imagem origem = superficie(largura, altura, SDL_PIXELFORMAT_ARGB8888, { 0, 0, 0, 0 });
        const auto cor_de = [](int i) {
            return Cor { static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 3 + 1),
                static_cast<std::uint8_t>(i % 256) };
        };
        for (int y = 0; y < altura; ++y)
            for (int i = 0; i < largura; ++i) {
                const Cor k = cor_de(i + y);
                SDL_Rect p { i, y, 1, 1 };
                SDL_FillRect(origem.get(), &p, SDL_MapRGBA(origem->format, k.r, k.g, k.b, k.a));
            }
        colar(origem.get(), tela.get(), c.x, c.y);
        for (int y = 0; y < altura; ++y)
            for (int x = 0; x < largura; ++x) {
                const int i = x - c.x, linha = y - c.y;
                const bool coberto = i >= 0 && i < largura && linha >= 0 && linha < altura;
                const Cor k = coberto ? cor_de(i + linha) : Cor {};
                const Cor esperada = coberto ? teste::sobre(k, fundo, k.a) : fundo;
                ASSERT_TRUE(perto(pixel(tela.get(), x, y), esperada, 0)) << "pixel (" << x << ", " << y << ")";
            }
    }
}

}
}
