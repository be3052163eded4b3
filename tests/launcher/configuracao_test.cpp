#include "configuracao.h"
#include "textos.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmoria {
namespace {

const std::string PADRAO = "https://www.quillmoorgames.example/releases/manifest.json";

TEST(Configuracao, EnderecoDoManifestoSegueOAmbiente)
{
    struct Caso {
        std::optional<std::string> valor;
        std::string esperado;
    };
    const Caso casos[] = {
        { std::nullopt, PADRAO },
        { "", PADRAO },
        { "   ", "   " },
        { "http://127.0.0.1:8080/m.json", "http://127.0.0.1:8080/m.json" },
        { " http://x/ ", " http://x/ " },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.valor.value_or("<unset>"));
        EXPECT_EQ(manifesto_url_de(caso.valor), caso.esperado);
    }
}

TEST(Configuracao, SiteSemBarraNoFimEOsNomesFixos)
{
    EXPECT_EQ(SITE_URL, "https://www.quillmoorgames.example");
    EXPECT_EQ(NOME_EXE_JOGO, "Velmoria.exe");
    EXPECT_EQ(ARQ_ESTADO, "instalado.json");
    EXPECT_EQ(PRODUTO, "Velmoria");
}

class ConfiguracaoDoProcesso : public ::testing::Test {
protected:
    void TearDown() override
    {
        unsetenv("QUILLMOOR_MANIFESTO_URL");
        for (const char* nome : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" })
            unsetenv(nome);
        IDIOMA_ATUAL = "pt";
    }
};

TEST_F(ConfiguracaoDoProcesso, FixarLeAVariavelEALinguaDoSistema)
{
    unsetenv("QUILLMOOR_MANIFESTO_URL");
    for (const char* nome : { "LANGUAGE", "LC_ALL", "LC_MESSAGES" })
        unsetenv(nome);
    setenv("LANG", "es_AR.UTF-8", 1);
    fixar_configuracao();
    EXPECT_EQ(MANIFESTO_URL, PADRAO);
    EXPECT_EQ(IDIOMA_ATUAL, "es");

    setenv("QUILLMOOR_MANIFESTO_URL", "http://127.0.0.1:1/x", 1);
    setenv("LC_MESSAGES", "en_GB.UTF-8", 1);
    fixar_configuracao();
    EXPECT_EQ(MANIFESTO_URL, "http://127.0.0.1:1/x");
    EXPECT_EQ(IDIOMA_ATUAL, "en");

    // LANGUAGE outranks the rest, and its first entry is the one that counts.
    setenv("LANGUAGE", "de_DE:en_US", 1);
    fixar_configuracao();
    EXPECT_EQ(IDIOMA_ATUAL, "pt");

    setenv("LANGUAGE", "", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    fixar_configuracao();
    EXPECT_EQ(IDIOMA_ATUAL, "pt");
}

}
}
