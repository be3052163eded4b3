#include "platform/listagem.h"

#include "platform/utf8.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmoria {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> ordenados(const std::vector<fs::path>& nomes)
{
    std::vector<std::string> textos;
    for (const auto& n : nomes)
        textos.push_back(texto_utf8(n));
    std::sort(textos.begin(), textos.end());
    return textos;
}

TEST(NomesNaPasta, EntradasDaPastaPedidaMesmoAlemDoLimiteClassico)
{
    teste::PastaTemporaria raiz;
    auto funda = raiz.caminho();
    while (funda.native().size() < 300)
        funda /= caminho_utf8("uma pasta de nome comprido Jo\xC3\xA3o \xE6\x97\xA5\xE6\x9C\xAC");
    for (const auto& pasta : { raiz / "rasa", funda }) {
        SCOPED_TRACE(texto_utf8(pasta));
        fs::create_directories(pasta / "sub");
        teste::escrever_arquivo(pasta / ".velmoria-abc", "x");
        teste::escrever_arquivo(pasta / caminho_utf8("m\xC3\xBAsica.zip.parcial"), "y");
        std::error_code erro;
        EXPECT_EQ(ordenados(plataforma::nomes_na_pasta(pasta, erro)),
            (std::vector<std::string> { ".velmoria-abc", "m\xC3\xBAsica.zip.parcial", "sub" }));
        EXPECT_FALSE(erro) << erro.message();
        EXPECT_TRUE(plataforma::nomes_na_pasta(pasta / "sub", erro).empty());
        EXPECT_FALSE(erro) << erro.message();
    }
    std::error_code erro;
    EXPECT_TRUE(plataforma::nomes_na_pasta(raiz / "nao existe", erro).empty());
    EXPECT_TRUE(erro);
}

}
}
