#include "update/pastas.h"

#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <vector>

namespace velmoria {
namespace {

std::string citar_shell(const std::string& s)
{
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    return r + "'";
}

// Runs the helper as `comando` from the folder `cwd` and returns its three lines.
std::vector<std::string> pastas_vistas(const std::filesystem::path& cwd, const std::string& comando)
{
    const std::string linha = "cd " + citar_shell(cwd.string()) + " && " + comando;
    FILE* saida = popen(linha.c_str(), "r");
    EXPECT_NE(saida, nullptr);
    std::vector<std::string> linhas;
    std::array<char, 4096> buffer {};
    while (saida && std::fgets(buffer.data(), buffer.size(), saida)) {
        std::string l = buffer.data();
        if (!l.empty() && l.back() == '\n')
            l.pop_back();
        linhas.push_back(l);
    }
    if (saida) {
        EXPECT_EQ(pclose(saida), 0);
    }
    return linhas;
}

class Pastas : public ::testing::Test {
protected:
    void SetUp() override
    {
        instalacao = raiz / "Jogos do Jo\xC3\xA3o" / "Launcher";
        std::filesystem::create_directories(instalacao);
        std::filesystem::copy_file(MOSTRAR_PASTAS, instalacao / "launcher");
        std::filesystem::create_directories(raiz / "outra pasta");
    }

    teste::PastaTemporaria raiz;
    std::filesystem::path instalacao;
};

TEST_F(Pastas, DeOutraPastaDeTrabalhoPeloCaminhoCompleto)
{
    const auto linhas = pastas_vistas(raiz / "outra pasta", citar_shell((instalacao / "launcher").string()));
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], instalacao.string());
    EXPECT_EQ(linhas[1], (instalacao / "assets").string());
    EXPECT_EQ(linhas[2], (instalacao / "Velmoria").string());
}

TEST_F(Pastas, PorCaminhoRelativo)
{
    const auto linhas = pastas_vistas(raiz / "outra pasta", citar_shell("../Jogos do Jo\xC3\xA3o/Launcher/launcher"));
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], instalacao.string());
    EXPECT_TRUE(std::filesystem::path(linhas[0]).is_absolute());
}

TEST_F(Pastas, PorLigacaoSimbolicaSeguemOExecutavelVerdadeiro)
{
    std::filesystem::create_symlink(instalacao / "launcher", raiz / "outra pasta" / "atalho");
    const auto linhas = pastas_vistas(raiz / "outra pasta", "./atalho");
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], instalacao.string());
    EXPECT_EQ(linhas[1], (instalacao / "assets").string());
}

TEST_F(Pastas, PastaDoLauncherLigadaPorSimboloEResolvida)
{
    std::filesystem::create_directory_symlink(instalacao, raiz / "ligada");
    const auto linhas = pastas_vistas(raiz.caminho(), citar_shell((raiz / "ligada" / "launcher").string()));
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], instalacao.string());
}

TEST(PastasDoProcesso, CadaChamadaRefazOCaminhoESemCriarNada)
{
    const auto base = pasta_base();
    EXPECT_TRUE(base.is_absolute());
    EXPECT_EQ(pasta_base(), base);
    EXPECT_EQ(pasta_instalacao(), base / "Velmoria");
    EXPECT_EQ(pasta_assets(), base / "assets");
    EXPECT_FALSE(std::filesystem::exists(pasta_instalacao()));
}

}
}
