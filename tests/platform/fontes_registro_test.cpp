#include "platform/fontes.h"

#include <gtest/gtest.h>

namespace velmoria::plataforma {
namespace {

TEST(RegistroDeFontes, NomeDoValorDaAsFacesQueRepresenta)
{
    struct Caso {
        const char* nome;
        std::vector<std::string> faces;
    };
    const Caso casos[] = {
        { "Segoe UI (TrueType)", { "Segoe UI" } },
        { "Segoe UI Bold (TrueType)", { "Segoe UI Bold" } },
        { "Bahnschrift (OpenType)", { "Bahnschrift" } },
        { "Cambria & Cambria Math (TrueType)", { "Cambria", "Cambria Math" } },
        { "MS Gothic & MS UI Gothic & MS PGothic (TrueType)", { "MS Gothic", "MS UI Gothic", "MS PGothic" } },
        // Bitmap fonts: nothing the text renderer can scale.
        { "Courier", {} },
        { "MS Sans Serif 8,10,12,14,18,24", {} },
        { " (TrueType)", {} },
        { "Segoe UI (TrueType) extra", {} },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(faces_de_entrada_fonte(caso.nome), caso.faces);
    }
}

}
}
