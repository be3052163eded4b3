// A launcher folder deeper than the classic 260-character limit: the whole
// update run, the record and the copy of the player's settings work there.
// (Starting a program that deep is a Wine gap: see PastasNoWindows.)
#include "platform/utf8.h"
#include "support/publicacao.h"
#include "update/jogo.h"
#include "update/trabalho.h"

#include <gtest/gtest.h>

namespace velmoria {
namespace {

namespace fs = std::filesystem;

class CaminhosLongos : public teste::Publicacao {
protected:
    void SetUp() override
    {
        teste::Publicacao::SetUp();
        funda = base.caminho();
        while (funda.wstring().size() < 300)
            funda /= caminho_utf8("pasta com um nome bem comprido, Jo\xC3\xA3o \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1");
        fs::create_directories(funda);
    }

    fs::path funda;
};

TEST_F(CaminhosLongos, InstalaRegistraEAtualizaNumaPastaAlemDoLimiteClassico)
{
    const std::string grande = teste::bytes_aleatorios(300000);
    const auto codigo = publicar("codigo.zip",
        { { "Velmoria.exe", "executavel" }, { "dados/um nome de arquivo bem comprido tambem/grande.pak", grande } });
    publicar_manifesto({ { "codigo", codigo } });
    const auto instalacao_funda = funda / "Velmoria";

    EstadoLauncher estado;
    _trabalho(estado, funda, configuracao);
    auto fim = teste::fim_de(estado);
    EXPECT_EQ(fim.erro, "");
    EXPECT_EQ(fim.mensagem, "Pronto!");
    EXPECT_EQ(fim.caminho_jogo, instalacao_funda / "Velmoria.exe");
    EXPECT_EQ(teste::ler_arquivo(instalacao_funda / "Velmoria.exe"), "executavel");
    EXPECT_EQ(teste::ler_arquivo(instalacao_funda / "dados" / "um nome de arquivo bem comprido tambem" / "grande.pak"),
        grande);
    if (fs::exists(instalacao_funda / "_baixando")) {
        std::string sobras;
        for (const auto& e : fs::directory_iterator(instalacao_funda / "_baixando"))
            sobras.append(1, ' ').append(texto_utf8(e.path().filename()));
        ADD_FAILURE() << "_baixando ficou:" << sobras;
    }
    EXPECT_NE(teste::ler_arquivo(funda / "instalado.json").find(codigo["sha256"].get<std::string>()),
        std::string::npos);

    // The record is read back from there: the second run has nothing to fetch.
    EstadoLauncher segunda;
    _trabalho(segunda, funda, configuracao);
    fim = teste::fim_de(segunda);
    EXPECT_EQ(fim.erro, "");
    EXPECT_EQ(fim.mensagem, "Tudo atualizado!");
    EXPECT_EQ(pedidos_de_pacotes().size(), 1u);

    teste::escrever_arquivo(funda / "server_config.txt", "ip=127.0.0.1\r\n");
    _copiar_configuracao(funda, instalacao_funda / "Velmoria.exe");
    EXPECT_EQ(teste::ler_arquivo(instalacao_funda / "server_config.txt"), "ip=127.0.0.1\r\n");
}

}
}
