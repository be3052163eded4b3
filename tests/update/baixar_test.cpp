#include "update/baixar.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmoria {
namespace {

TEST(CaminhoParcial, SoAUltimaExtensaoETrocada)
{
    const std::pair<const char*, const char*> casos[] = {
        { "codigo.zip", "codigo.parcial" },
        { "x.y.zip", "x.y.parcial" },
        { "codigo", "codigo.parcial" },
        { ".zip", ".zip.parcial" },
        { "..zip", "..zip.parcial" },
        { "a.", "a.parcial" },
        { "m\xC3\xBAsica.zip", "m\xC3\xBAsica.parcial" },
    };
    const std::filesystem::path pasta = "/tmp/Velmoria/_baixando";
    for (const auto& [nome, parcial] : casos) {
        SCOPED_TRACE(nome);
        EXPECT_EQ(_caminho_parcial(pasta / nome), pasta / parcial);
    }
}

TEST(TamanhoAnunciado, InteiroDecimalComSinalOuNaoAnunciado)
{
    const std::pair<std::optional<std::string>, std::int64_t> casos[] = {
        { std::nullopt, 0 },
        { "", 0 },
        { "0", 0 },
        { "123", 123 },
        { "+5", 5 },
        { "-5", -5 },
        { " 42\t", 42 },
        { "007", 7 },
        { "9223372036854775807", std::numeric_limits<std::int64_t>::max() },
        { "9223372036854775808", 0 },
        { "99999999999999999999999", 0 },
        { "12a", 0 },
        { "1.5", 0 },
        { "1e3", 0 },
        { "abc", 0 },
        { "+-5", 0 },
        { "--5", 0 },
        { "++5", 0 },
        { "+", 0 },
        { "-", 0 },
        { "1 2", 0 },
        { "0x10", 0 },
    };
    for (const auto& [valor, total] : casos) {
        SCOPED_TRACE(valor.value_or("(sem cabecalho)"));
        EXPECT_EQ(_tamanho_anunciado(valor), total);
    }
}

}
}
