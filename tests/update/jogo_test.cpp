#include "update/jogo.h"

#include "platform/falhas.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>

namespace velmoria {
namespace {

namespace fs = std::filesystem;

class CopiaDaConfiguracao : public ::testing::Test {
protected:
    teste::PastaTemporaria base;
    fs::path jogo = base / "Velmoria" / "Velmoria.exe";
    fs::path copia = base / "Velmoria" / "server_config.txt";

    void SetUp() override { fs::create_directories(jogo.parent_path()); }
};

TEST_F(CopiaDaConfiguracao, CopiaByteAByteSobreUmaCopiaAnteriorMaior)
{
    constexpr char bytes[] = "ip=127.0.0.1\r\n\0porta=7171\n\xC3\xA9\xFF";
    const std::string conteudo(bytes, sizeof bytes - 1);
    teste::escrever_arquivo(base / "server_config.txt", conteudo);
    teste::escrever_arquivo(copia, std::string(5000, 'x'));
    _copiar_configuracao(base.caminho(), jogo);
    EXPECT_EQ(teste::ler_arquivo(copia), conteudo);

    teste::escrever_arquivo(base / "server_config.txt", "");
    _copiar_configuracao(base.caminho(), jogo);
    EXPECT_EQ(teste::ler_arquivo(copia), "");
}

TEST_F(CopiaDaConfiguracao, SemArquivoNaOrigemACopiaAnteriorFica)
{
    teste::escrever_arquivo(copia, "anterior");
    _copiar_configuracao(base.caminho(), jogo);
    EXPECT_EQ(teste::ler_arquivo(copia), "anterior");

    fs::create_directory(base / "server_config.txt");
    _copiar_configuracao(base.caminho(), jogo);
    EXPECT_EQ(teste::ler_arquivo(copia), "anterior");
}

TEST_F(CopiaDaConfiguracao, FalhasDoSistemaDeArquivosSaoIgnoradas)
{
    teste::escrever_arquivo(base / "server_config.txt", "novo");
    fs::create_directory(copia);
    EXPECT_NO_THROW(_copiar_configuracao(base.caminho(), jogo));
    EXPECT_TRUE(fs::is_directory(copia));

    EXPECT_NO_THROW(_copiar_configuracao(base.caminho(), base / "sem pasta" / "Velmoria.exe"));
    EXPECT_FALSE(fs::exists(base / "sem pasta"));
}

TEST(AbrirJogo, UmJogoQueNaoPodeSerIniciadoEFalhaDoChamador)
{
    teste::PastaTemporaria raiz;
    fs::create_directories(raiz / "Velmoria");
    EXPECT_THROW(abrir_jogo(raiz / "Velmoria" / "Velmoria.exe"), FalhaArquivo);
}

}
}
