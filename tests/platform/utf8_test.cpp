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

TEST(Utf8, CaminhoIdaEVolta)
{
    const std::string nome = "Jo\xC3\xA3o e Mar\xC3\xADlia/Velmoria";
    EXPECT_EQ(texto_utf8(caminho_utf8(nome)), nome);
}

}
}
