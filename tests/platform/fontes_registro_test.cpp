#include "fontes_registro.h"

#include <gtest/gtest.h>

#include "platform/falhas.h"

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

TEST(RegistroDeFontes, FamiliaPesoEPadroesNaOrdemDeEscolha)
{
    // Files named after what they stand for; the first of a repeated face is
    // the user's (read before the machine's).
    const std::vector<EntradaFonte> windows = {
        { "Velmoria Teste Bold", "usuario-negrito.ttf" },
        { "Velmoria Teste", "normal.ttf" },
        { "VELMORIA TESTE BOLD", "maquina-negrito.ttf" },
        { "Segoe UI", "segoeui.ttf" },
        { "Tahoma", "tahoma.ttf" },
        { "Tahoma Bold", "tahomabd.ttf" },
        { "Arial", "arial.ttf" },
        { "Arial Bold", "arialbd.ttf" },
    };
    // Wine with only the host's fonts: none of the families every Windows has.
    const std::vector<EntradaFonte> so_do_host = {
        { "DejaVu Serif Italic", "serif-italico.ttf" },
        { "DejaVu Sans Bold Oblique", "sans-negrito-obliquo.ttf" },
        { "DejaVu Sans Oblique", "sans-obliquo.ttf" },
        { "DejaVu Sans Bold", "sans-negrito.ttf" },
        { "DejaVu Sans", "sans.ttf" },
    };
    struct Caso {
        const char* nome;
        const std::vector<EntradaFonte>& entradas;
        const char* familia;
        bool negrito;
        const char* sistema;
        const char* arquivo;
    };
    const Caso casos[] = {
        { "a familia no peso pedido", windows, "Velmoria Teste", false, "Segoe UI", "normal.ttf" },
        { "o negrito do usuario antes do da maquina", windows, "velmoria teste", true, "Segoe UI",
            "usuario-negrito.ttf" },
        { "sem a familia: a do sistema", windows, "Ausente", false, "Segoe UI", "segoeui.ttf" },
        { "a do sistema sem negrito vem no peso que tem", windows, "Ausente", true, "Segoe UI", "segoeui.ttf" },
        { "sistema desconhecido: Tahoma no peso pedido", windows, "Ausente", true, "", "tahomabd.ttf" },
        { "sistema sem arquivo: o padrao seguinte", windows, "Ausente", false, "Ms Shell Dlg", "tahoma.ttf" },
        { "so fontes do host: a primeira em pe", so_do_host, "Segoe UI", false, "Tahoma", "sans.ttf" },
        { "so fontes do host: a primeira negrita em pe", so_do_host, "Segoe UI", true, "Tahoma",
            "sans-negrito.ttf" },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(escolher_fonte(caso.entradas, caso.familia, caso.negrito, caso.sistema),
            std::filesystem::path(caso.arquivo));
    }
    EXPECT_THROW(escolher_fonte({}, "Segoe UI", false, "Segoe UI"), FalhaArquivo);
}

}
}
