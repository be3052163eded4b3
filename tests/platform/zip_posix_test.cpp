// Unix mode bits, symbolic links and names told apart by letter case: POSIX only,
// they have no counterpart on Windows.
#include "platform/zip.h"

#include "support/construtor_zip.h"
#include "support/pasta_temporaria.h"
#include "zip_teste.h"

#include <gtest/gtest.h>

#include <map>

namespace velmoria {
namespace {

    namespace fs = std::filesystem;
    using teste::arvore;
    using teste::ConstrutorZip;
    using teste::extrair;
    using teste::modo;

    // Where names are compared exactly, names that differ only in letter case are
    // files of their own; Windows, which ignores case, is tested under Wine.
    TEST(ExtrairZip, NomesQueSoDiferemNaCaixaSaoArquivosDistintos)
    {
        teste::PastaTemporaria pasta;
        const auto grande = teste::bytes_aleatorios(4 << 20);
        ConstrutorZip()
            .arquivo("Dados/a.txt", grande, 0644, ConstrutorZip::Metodo::guardar)
            .arquivo("dados/A.TXT", "o ultimo")
            .arquivo("_Baixando/b.txt", "fica")
            .gravar(pasta / "pacote.zip");
        const auto destino = pasta / "Velmoria";
        extrair(pasta / "pacote.zip", destino);
        EXPECT_TRUE(arvore(destino)
            == (std::map<std::string, std::string> { { "Dados", "<pasta>" }, { "Dados/a.txt", grande },
                { "dados", "<pasta>" }, { "dados/A.TXT", "o ultimo" }, { "_Baixando", "<pasta>" },
                { "_Baixando/b.txt", "fica" } }));
    }

    TEST(ExtrairZip, AplicaOsBitsDeLeituraEscritaEExecucaoGravados)
    {
        teste::PastaTemporaria pasta;
        const auto destino = pasta / "Velmoria";
        ConstrutorZip()
            .arquivo("Velmoria.exe", "binario", 0755)
            .arquivo("privado.txt", "x", 0600)
            .arquivo("somente-leitura.txt", "x", 0444)
            .arquivo("suid", "x", 04755 | 02000 | 01000)
            .arquivo("do-windows.txt", "x", std::nullopt)
            .pasta("fechada/", 0500)
            .arquivo("fechada/dentro.txt", "x", 0640)
            .pasta("do-windows/", std::nullopt)
            .gravar(pasta / "pacote.zip");
        extrair(pasta / "pacote.zip", destino);

        const std::pair<const char*, unsigned> casos[] = {
            {"Velmoria.exe", 0755},
            {"privado.txt", 0600},
            {"somente-leitura.txt", 0444},
            {"suid", 0755},
            {"do-windows.txt", 0644},
            // The owner keeps the rights a later update needs to write there.
            {"fechada", 0700},
            {"fechada/dentro.txt", 0640},
        };
        for (const auto& [nome, esperado] : casos)
            EXPECT_EQ(modo(destino / nome), esperado) << nome;
        EXPECT_TRUE(fs::is_directory(destino / "do-windows"));

        // A read-only file from an earlier install is replaced all the same.
        ConstrutorZip().arquivo("somente-leitura.txt", "novo", 0444).gravar(pasta / "outro.zip");
        extrair(pasta / "outro.zip", destino);
        EXPECT_EQ(teste::ler_arquivo(destino / "somente-leitura.txt"), "novo");
    }

    TEST(ExtrairZip, LinksSimbolicosNuncaSaoCriadosNemSeguidos)
    {
        teste::PastaTemporaria pasta;
        const auto destino = pasta / "Velmoria";
        teste::escrever_arquivo(pasta / "fora.txt", "de outro dono");
        // A link that an earlier tool left in the install folder, pointing out of it.
        fs::create_directories(destino);
        fs::create_symlink(pasta / "fora.txt", destino / "Velmoria.exe");
        ConstrutorZip()
            .link("atalho", "../fora.txt")
            .link("bin/biblioteca.so", "/etc/passwd")
            .arquivo("Velmoria.exe", "o jogo", 0755)
            .gravar(pasta / "pacote.zip");
        extrair(pasta / "pacote.zip", destino);

        EXPECT_EQ(teste::ler_arquivo(pasta / "fora.txt"), "de outro dono");
        const std::map<std::string, std::string> esperado {
            {"atalho", "../fora.txt"},
            {"bin", "<pasta>"},
            {"bin/biblioteca.so", "/etc/passwd"},
            {"Velmoria.exe", "o jogo"},
        };
        EXPECT_TRUE(arvore(destino) == esperado);
        EXPECT_EQ(modo(destino / "atalho"), 0644u);
        EXPECT_EQ(modo(destino / "Velmoria.exe"), 0755u);
    }

}
}
