#include "platform/arquivos.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "platform/falhas.h"
#include "support/pasta_temporaria.h"

namespace velmoria {
namespace {

    using plataforma::substituir_arquivo;

    std::vector<std::string> conteudo_da_pasta(const std::filesystem::path& pasta)
    {
        std::vector<std::string> nomes;
        for (const auto& entrada : std::filesystem::directory_iterator(pasta))
            nomes.push_back(entrada.path().filename().string());
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }

    TEST(SubstituirArquivo, CriaESubstituiOConteudoInteiroSemDeixarTemporarios)
    {
        teste::PastaTemporaria pasta;
        const auto destino = pasta / "instalado.json";
        substituir_arquivo(destino, R"({"codigo": "aaaa", "dados": "bbbb"})");
        EXPECT_EQ(teste::ler_arquivo(destino), R"({"codigo": "aaaa", "dados": "bbbb"})");
        substituir_arquivo(destino, "{}");
        EXPECT_EQ(teste::ler_arquivo(destino), "{}");
        const std::string binario("\0\xff\r\n", 4);
        substituir_arquivo(destino, binario);
        EXPECT_EQ(teste::ler_arquivo(destino), binario);
        substituir_arquivo(destino, "");
        EXPECT_EQ(teste::ler_arquivo(destino), "");
        EXPECT_EQ(conteudo_da_pasta(pasta.caminho()), std::vector<std::string> {"instalado.json"});
    }

    TEST(SubstituirArquivo, ArquivoNovoTemPermissoesComunsEUmExistenteMantemAsSuas)
    {
        teste::PastaTemporaria pasta;
        const auto novo = pasta / "novo.json";
        substituir_arquivo(novo, "x");
        EXPECT_EQ(std::filesystem::status(novo).permissions(), static_cast<std::filesystem::perms>(0644));
        const auto existente = pasta / "existente.json";
        teste::escrever_arquivo(existente, "antes");
        std::filesystem::permissions(existente, static_cast<std::filesystem::perms>(0600));
        substituir_arquivo(existente, "depois");
        EXPECT_EQ(std::filesystem::status(existente).permissions(), static_cast<std::filesystem::perms>(0600));
    }

    TEST(SubstituirArquivo, FalhaSemTocarNoDestinoNemDeixarTemporarios)
    {
        teste::PastaTemporaria pasta;
        // A folder in the file's place, with something in it.
        const auto pasta_no_lugar = pasta / "instalado.json";
        teste::escrever_arquivo(pasta_no_lugar / "dentro", "intacto");
        try {
            substituir_arquivo(pasta_no_lugar, "{}");
            ADD_FAILURE() << "sem falha";
        } catch (const FalhaArquivo& f) {
            const std::string texto = f.what();
            EXPECT_NE(texto.find("instalado.json"), std::string::npos) << texto;
            EXPECT_EQ(texto.find('\n'), std::string::npos) << texto;
        }
        EXPECT_EQ(teste::ler_arquivo(pasta_no_lugar / "dentro"), "intacto");

        // A folder that does not exist.
        EXPECT_THROW(substituir_arquivo(pasta / "falta" / "instalado.json", "{}"), FalhaArquivo);

        // A folder that may not be written: the old content stays (root may write anyway).
        const auto protegida = pasta / "protegida";
        teste::escrever_arquivo(protegida / "instalado.json", "antigo");
        std::filesystem::permissions(protegida, static_cast<std::filesystem::perms>(0555));
        if (::geteuid() != 0) {
            EXPECT_THROW(substituir_arquivo(protegida / "instalado.json", "{}"), FalhaArquivo);
            EXPECT_EQ(teste::ler_arquivo(protegida / "instalado.json"), "antigo");
        }
        std::filesystem::permissions(protegida, static_cast<std::filesystem::perms>(0755));

        EXPECT_EQ(conteudo_da_pasta(pasta.caminho()), (std::vector<std::string> {"instalado.json", "protegida"}));
        EXPECT_EQ(conteudo_da_pasta(protegida), std::vector<std::string> {"instalado.json"});
    }

}
}
