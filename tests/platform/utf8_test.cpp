#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace velmoria {
namespace {

TEST(Utf8, ValidacaoEstrita)
{
    struct Caso {
        std::string bytes;
        bool valido;
    };
    const Caso casos[] = {
        { "", true },
        { "ascii", true },
        { "a\xC3\xA7\xC3\xA3o", true },
        { "\xEF\xBB\xBF{}", true },
        { "\xF0\x9F\x8E\xAE", true },
        { "\xF4\x8F\xBF\xBF", true },
        { "\xC3", false },
        { "\xC0\xAF", false },
        { "\xE0\x80\xAF", false },
        { "\xED\xA0\x80", false },
        { "\xF4\x90\x80\x80", false },
        { "\xF5\x80\x80\x80", false },
        { "\xFF\xFE{\x00}", false },
        { "\x80", false },
        { "\xE2\x82", false },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(::testing::PrintToString(caso.bytes));
        EXPECT_EQ(utf8_valido(caso.bytes), caso.valido);
    }
}

TEST(Utf8, CadaCaractereComSeuPontoETamanho)
{
    struct Caso {
        std::string bytes;
        char32_t ponto;
        std::size_t tamanho;
        bool valido;
    };
    const Caso casos[] = {
        { "a", U'a', 1, true },
        { std::string("\0", 1), 0, 1, true },
        { "\xC3\xA7x", 0xE7, 2, true },
        { "\xE2\x82\xAC", 0x20AC, 3, true },
        { "\xEF\xBB\xBF", 0xFEFF, 3, true },
        { "\xF0\x9F\x98\x80", 0x1F600, 4, true },
        { "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true },
        // Each ill-formed start is one byte of its own, so a walk goes on after it.
        { "\xC3", 0xFFFD, 1, false },
        { "\xC3x", 0xFFFD, 1, false },
        { "\xC1\xBF", 0xFFFD, 1, false },
        { "\xE0\x9F\xBF", 0xFFFD, 1, false },
        { "\xED\xA0\x80", 0xFFFD, 1, false },
        { "\xF0\x8F\xBF\xBF", 0xFFFD, 1, false },
        { "\xF4\x90\x80\x80", 0xFFFD, 1, false },
        { "\xE2\x82", 0xFFFD, 1, false },
        { "\xBF", 0xFFFD, 1, false },
        { "\xFF", 0xFFFD, 1, false },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(::testing::PrintToString(caso.bytes));
        const auto c = caractere_utf8(caso.bytes, 0);
        EXPECT_EQ(c.ponto, caso.ponto);
        EXPECT_EQ(c.bytes, caso.tamanho);
        EXPECT_EQ(c.valido, caso.valido);
        // Read from the middle of a text as from its start.
        const auto no_meio = caractere_utf8("zz" + caso.bytes, 2);
        EXPECT_EQ(no_meio.ponto, caso.ponto);
        EXPECT_EQ(no_meio.bytes, caso.tamanho);
    }
}

TEST(Utf8, CortarDeixaCaracteresInteirosEReticencias)
{
    struct Caso {
        std::string texto;
        std::size_t maximo;
        std::string esperado;
    };
    const Caso casos[] = {
        { "curto", 5, "curto" },
        { "longo demais", 8, "longo..." },
        { "\xC3\xA7\xC3\xA7\xC3\xA7\xC3\xA7", 7, "\xC3\xA7\xC3\xA7..." },
        { "\xC3\xA7\xC3\xA7\xC3\xA7\xC3\xA7", 8, "\xC3\xA7\xC3\xA7\xC3\xA7\xC3\xA7" },
        { "a\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, "a..." },
        { "abcdef", 2, "..." },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(::testing::PrintToString(caso.texto));
        EXPECT_EQ(cortar_utf8(caso.texto, caso.maximo), caso.esperado);
    }
}

TEST(Utf8, CaminhoIdaEVolta)
{
    const std::string nome = "Jo\xC3\xA3o e Mar\xC3\xADlia/Velmoria";
    EXPECT_EQ(texto_utf8(caminho_utf8(nome)), nome);
}

}
}
