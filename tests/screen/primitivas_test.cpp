#include "primitivas.h"

#include "tela_teste.h"

#include <gtest/gtest.h>

#include <climits>

namespace velmoria {
namespace {

using teste::perto;
using teste::pixel;

using Linhas = std::vector<std::string>;

TEST(Quebrar, QuebraPorCaracteresNosEspacosEmAteQuatroLinhas)
{
    struct Caso {
        std::string texto;
        int limite;
        Linhas esperado;
    };
    const Caso casos[] = {
        { "", 10, {} },
        { " \t\n ", 10, {} },
        { "alpha beta gamma", 10, { "alpha beta", "gamma" } },
        { "abcdefghi j", 10, { "abcdefghi", "j" } },
        { "alpha  beta\tgamma\n", 10, { "alpha beta", "gamma" } },
        { "alpha\u00a0beta gamma", 10, { "alpha beta", "gamma" } },
        { "ab abcdefghijkl cd", 10, { "ab", "abcdefghijkl", "cd" } },
        { "abcdefghijkl xy", 10, { "abcdefghijkl", "xy" } },
        { "abcdefghij", 10, { "abcdefghij" } },
        { "a1 b2 c3 d4 e5", 2, { "a1", "b2", "c3", "d4" } },
        { "ação é", 6, { "ação é" } },
        { "ação éx", 6, { "ação", "éx" } },
        // Other whitespace of the set separates; U+200B (zero width) is no whitespace.
        { "um\u3000dois\u2028tres\x1fquatro", 80, { "um dois tres quatro" } },
        { "a\u200bb c", 80, { "a\u200bb c" } },
        // NUL and other control characters belong to words.
        { std::string("a\0b c", 5), 80, { std::string("a\0b c", 5) } },
        { "x\x01y z", 80, { "x\x01y z" } },
        { "um dois tres", 0, { "um", "dois", "tres" } },
        { "um dois", -5, { "um", "dois" } },
        { "um dois", INT_MAX, { "um dois" } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE("texto '" + c.texto + "' limite " + std::to_string(c.limite));
        EXPECT_EQ(_quebrar(c.texto, c.limite), c.esperado);
    }
}

TEST(Quebrar, ContaBytesInvalidosComoUmCaractereQueNaoSepara)
{
    // 0x85 alone is a broken byte, not U+0085; 0xC3 cut short counts as one character.
    EXPECT_EQ(_quebrar("ab\x85" "cd ef", 5), (Linhas { "ab\x85" "cd", "ef" }));
    EXPECT_EQ(_quebrar("abcd\xC3 e", 6), (Linhas { "abcd\xC3", "e" }));
    EXPECT_EQ(_quebrar("abcd\xC3 e", 7), (Linhas { "abcd\xC3 e" }));
    EXPECT_EQ(_quebrar("\xE2\x80\x83x y", 80), (Linhas { "x y" })); // U+2003 em space, whole
}

TEST(Quebrar, InicioDoTextoCortaOndeUmCaractereComeca)
{
    const std::string grande = std::string(1000, 'a') + "\u00e7\u00e3o \U0001F600 fim";
    struct Caso {
        std::string_view texto;
        std::size_t bytes;
        std::string_view inicio;
    };
    const Caso casos[] = {
        { "curto", 1024, "curto" },
        { "exato", 5, "exato" },
        { "cortado", 3, "cor" },
        { "", 0, "" },
        // Two-byte characters: a cut after the first byte of one backs off to its start.
        { "\u00e7\u00e3o", 1, "" },
        { "\u00e7\u00e3o", 3, "\u00e7" },
        { "\u00e7\u00e3o", 4, "\u00e7\u00e3" },
        // A four-byte character cut after one, two or three of its bytes.
        { "a\U0001F600b", 2, "a" },
        { "a\U0001F600b", 4, "a" },
        { "a\U0001F600b", 5, "a\U0001F600" },
        // Bytes that are no text at all are cut where asked, at most three back.
        { "\x80\x80\x80\x80\x80", 4, "\x80" },
        { grande, 1001, std::string_view(grande).substr(0, 1000) },
    };
    for (const Caso& c : casos)
        EXPECT_EQ(inicio_do_texto(c.texto, c.bytes), c.inicio) << ::testing::PrintToString(std::string(c.texto)) << " in " << c.bytes;
}

TEST(Gradiente, AlfaDeCadaLinhaSegueACurvaEDesce0A205)
{
    Imagem grad = _gradiente_base(900, 240);
    ASSERT_EQ(grad->w, 900);
    ASSERT_EQ(grad->h, 240);
    ASSERT_NE(grad->format->Amask, 0u);
    const std::pair<int, int> linhas[] = {
        { 0, 0 }, { 1, 1 }, { 2, 3 }, { 10, 16 }, { 60, 90 }, { 119, 153 }, { 120, 154 }, { 180, 192 }, { 238, 204 }, { 239, 205 },
    };
    for (auto [y, alfa] : linhas) {
        SCOPED_TRACE("linha " + std::to_string(y));
        for (int x : { 0, 450, 899 }) {
            const Cor c = pixel(grad.get(), x, y);
            EXPECT_EQ(c.a, alfa);
            EXPECT_EQ(c.r, 4);
            EXPECT_EQ(c.g, 4);
            EXPECT_EQ(c.b, 8);
        }
    }
    int anterior = 0;
    for (int y = 0; y < 240; ++y) {
        const int alfa = pixel(grad.get(), 17, y).a;
        EXPECT_EQ(alfa, 205 * y * (478 - y) / (239 * 239)) << "linha " << y;
        EXPECT_GE(alfa, anterior);
        anterior = alfa;
    }
}

TEST(Gradiente, FaixasDeUmaDuasETresLinhas)
{
    const std::pair<int, std::vector<int>> casos[] = { { 1, { 0 } }, { 2, { 0, 205 } }, { 3, { 0, 153, 205 } } };
    for (const auto& [altura, alfas] : casos) {
        SCOPED_TRACE("altura " + std::to_string(altura));
        Imagem grad = _gradiente_base(5, altura);
        for (int y = 0; y < altura; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(pixel(grad.get(), x, y).a, alfas[y]);
    }
}

class SombraTexto : public teste::TelaTeste {
protected:
    void SetUp() override
    {
        teste::TelaTeste::SetUp();
        m_fonte = abrir_fonte("Segoe UI", 20, true);
    }
    void TearDown() override
    {
        m_fonte.reset();
        teste::TelaTeste::TearDown();
    }

    static Imagem tela_branca(int w = 900, int h = 600)
    {
        Imagem s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888));
        SDL_FillRect(s.get(), nullptr, SDL_MapRGB(s->format, 255, 255, 255));
        return s;
    }

    // The smallest rectangle holding every pixel that is not white.
    static Retangulo tinta(SDL_Surface* s)
    {
        int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                const Cor c = pixel(s, x, y);
                if (c.r != 255 || c.g != 255 || c.b != 255) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
            }
        return x1 < 0 ? Retangulo {} : Retangulo { x0, y0, x1 - x0 + 1, y1 - y0 + 1 };
    }

    Fonte m_fonte;
};

TEST_F(SombraTexto, CentraOTextoEDevolveSeuRetanguloSemASombra)
{
    for (const char* texto : { "Tudo atualizado!", "Atualizando o jogo, aguarde alguns minutos...", "ij" }) {
        SCOPED_TRACE(texto);
        int w = 0, h = 0;
        ASSERT_EQ(TTF_SizeUTF8(m_fonte.get(), texto, &w, &h), 0);
        Imagem tela = tela_branca();
        const Retangulo r = _sombra_texto(tela.get(), texto, m_fonte.get(), C_TEXTO, 450, 462);
        EXPECT_EQ(r, (Retangulo { 450 - w / 2, 462, w, h }));

        // The same text alone, where the returned rectangle says it is.
        Imagem so_texto = tela_branca();
        Imagem img = renderizar_texto(m_fonte.get(), texto, { 0, 0, 0 });
        colar(img.get(), so_texto.get(), r.x, r.y);
        const Retangulo t = tinta(so_texto.get());
        ASSERT_GT(t.w, 0);
        // The shadow adds exactly one column on the right and one row at the bottom.
        EXPECT_EQ(tinta(tela.get()), (Retangulo { t.x, t.y, t.w + 1, t.h + 1 }));
    }
}

TEST_F(SombraTexto, DesenhaASombraPorBaixoUmPixelAbaixoEADireita)
{
    // White on white: only the shadow can show, one pixel down and right of the text.
    Imagem tela = tela_branca();
    const Retangulo r = _sombra_texto(tela.get(), "H", m_fonte.get(), { 255, 255, 255 }, 100, 50);
    Imagem referencia = tela_branca();
    Imagem img = renderizar_texto(m_fonte.get(), "H", { 0, 0, 0 });
    colar(img.get(), referencia.get(), r.x + 1, r.y + 1);
    const Retangulo esperado = tinta(referencia.get());
    const Retangulo obtido = tinta(tela.get());
    // The text covers the shadow where they overlap, so the ink can only shrink toward the top left.
    EXPECT_EQ(obtido.direita(), esperado.direita());
    EXPECT_EQ(obtido.baixo(), esperado.baixo());
    Cor mais_escura { 255, 255, 255 };
    for (int y = obtido.y; y < obtido.baixo(); ++y)
        for (int x = obtido.x; x < obtido.direita(); ++x)
            if (const Cor c = pixel(tela.get(), x, y); c.r + c.g + c.b < mais_escura.r + mais_escura.g + mais_escura.b)
                mais_escura = c;
    EXPECT_TRUE(perto(mais_escura, COR_SOMBRA, 2));
}

TEST_F(SombraTexto, RetanguloNaoERecortadoPelaTela)
{
    const std::string longo(120, 'W');
    int w = 0, h = 0;
    ASSERT_EQ(TTF_SizeUTF8(m_fonte.get(), longo.c_str(), &w, &h), 0);
    ASSERT_GT(w, 900);
    Imagem tela = tela_branca();
    const Retangulo r = _sombra_texto(tela.get(), longo, m_fonte.get(), C_TEXTO, 450, 580);
    EXPECT_EQ(r, (Retangulo { 450 - w / 2, 580, w, h }));
    EXPECT_LT(r.x, 0);
}

TEST_F(SombraTexto, LinhaSemLarguraNaoDesenhaNadaEOcupaUmaLinha)
{
    // Empty, or only characters that usually take no room: the renderer refuses a
    // line of no width, and the wrap can leave one alone on a line. Whether a
    // font gives such a character a width (a visible soft hyphen, a box) is the
    // font's affair; either way the line is drawn without a failure.
    for (const char* texto : { "", "\u200b", "\u00ad", "\u2060", "\ufeff", "\u180e", "\u200b\u2060\ufeff" }) {
        SCOPED_TRACE(::testing::PrintToString(std::string(texto)));
        int w = -1;
        ASSERT_EQ(TTF_SizeUTF8(m_fonte.get(), texto, &w, nullptr), 0);
        if (*texto == '\0') {
            EXPECT_EQ(w, 0);
        }
        Imagem tela = tela_branca();
        const Retangulo r = _sombra_texto(tela.get(), texto, m_fonte.get(), C_TEXTO, 450, 462);
        EXPECT_EQ(r, (Retangulo { 450 - w / 2, 462, w, TTF_FontHeight(m_fonte.get()) }));
        if (w == 0) {
            EXPECT_EQ(tinta(tela.get()).w, 0);
        }
    }
}

TEST(Colocacao, TopoCentroUsaDivisaoPiso)
{
    EXPECT_EQ(por_topo_centro(101, 22, 450, 462), (Retangulo { 400, 462, 101, 22 }));
    EXPECT_EQ(por_topo_centro(100, 22, 450, 462), (Retangulo { 400, 462, 100, 22 }));
    EXPECT_EQ(por_topo_centro(101, 22, 451, 463), (Retangulo { 401, 463, 101, 22 }));
    EXPECT_EQ(por_topo_centro(101, 22, 450, 462).baixo(), 484);
    EXPECT_EQ(dividir_piso(-17, 2), -9);
    EXPECT_EQ(dividir_piso(17, 2), 8);
    EXPECT_EQ(dividir_piso(-4, 2), -2);
}

}
}
