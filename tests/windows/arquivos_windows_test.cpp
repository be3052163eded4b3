// Files on Windows: every path wide, from UTF-8 through an explicit conversion.
#include "platform/arquivos.h"
#include "platform/falhas.h"
#include "platform/utf8.h"
#include "platform/zip.h"
#include "support/construtor_zip.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>

namespace velmoria {
namespace {

namespace fs = std::filesystem;

// Letters outside every ANSI code page the machine may use at once.
const std::string NOME_LARGO = "Jo\xC3\xA3o \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE6\x97\xA5\xE6\x9C\xAC";

// Every entry under raiz, by its UTF-8 relative path with '/' separators.
std::map<std::string, std::string> arvore(const fs::path& raiz)
{
    std::map<std::string, std::string> tudo;
    for (const auto& e : fs::recursive_directory_iterator(raiz)) {
        const auto relativo = fs::relative(e.path(), raiz).generic_u8string();
        tudo[std::string(relativo.begin(), relativo.end())] = e.is_directory() ? "<pasta>" : teste::ler_arquivo(e.path());
    }
    return tudo;
}

TEST(SubstituirArquivoNoWindows, NomesLargosSubstituidosSemTemporarios)
{
    teste::PastaTemporaria raiz;
    const auto pasta = raiz / caminho_utf8(NOME_LARGO);
    fs::create_directories(pasta);
    const auto tmp = pasta / caminho_utf8("_baixando " + NOME_LARGO);
    fs::create_directories(tmp);
    const auto destino = pasta / caminho_utf8("instalado " + NOME_LARGO + ".json");
    plataforma::substituir_arquivo(destino, "{}", tmp);
    const std::string binario("\0\xff\r\n\x1a", 5);
    plataforma::substituir_arquivo(destino, binario, tmp);
    EXPECT_EQ(arvore(raiz.caminho()),
        (std::map<std::string, std::string> { { NOME_LARGO, "<pasta>" }, { NOME_LARGO + "/_baixando " + NOME_LARGO, "<pasta>" },
            { NOME_LARGO + "/instalado " + NOME_LARGO + ".json", binario } }));
}

TEST(SubstituirArquivoNoWindows, DestinoPresoOuPastaFalhaSemTocarEmNada)
{
    teste::PastaTemporaria raiz;
    const auto destino = raiz / "instalado.json";
    const auto tmp = raiz / "_baixando";
    fs::create_directory(tmp);
    teste::escrever_arquivo(destino, "antigo");
    {
        // Another program holds the record open and lets nobody replace it.
        HANDLE preso = CreateFileW(destino.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
            OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(preso, INVALID_HANDLE_VALUE);
        try {
            plataforma::substituir_arquivo(destino, "{}", tmp);
            ADD_FAILURE() << "sem falha";
        } catch (const FalhaArquivo& f) {
            const std::string texto = f.what();
            EXPECT_NE(texto.find("instalado.json"), std::string::npos) << texto;
            EXPECT_EQ(texto.find_first_of("\r\n"), std::string::npos) << texto;
        }
        CloseHandle(preso);
    }
    fs::create_directory(raiz / "pasta.json");
    EXPECT_THROW(plataforma::substituir_arquivo(raiz / "pasta.json", "{}", tmp), FalhaArquivo);
    EXPECT_THROW(plataforma::substituir_arquivo(raiz / "falta" / "instalado.json", "{}", tmp), FalhaArquivo);
    EXPECT_EQ(arvore(raiz.caminho()),
        (std::map<std::string, std::string> {
            { "_baixando", "<pasta>" }, { "instalado.json", "antigo" }, { "pasta.json", "<pasta>" } }));
}

TEST(ExtrairZipNoWindows, ArquivoEPastaLargosENomesUtf8OuCp437)
{
    teste::PastaTemporaria raiz;
    const auto arquivo = raiz / caminho_utf8(NOME_LARGO) / caminho_utf8("pacote " + NOME_LARGO + ".zip");
    fs::create_directories(arquivo.parent_path());
    teste::ConstrutorZip::Membro cp437;
    cp437.nome = "caf\x82.txt"; // "café" in CP437, as old DOS and Windows tools wrote it
    cp437.dados = "cp437";
    cp437.nome_cp437 = true;
    teste::ConstrutorZip()
        .arquivo("Mapas/" + NOME_LARGO + ".dat", "utf-8")
        .membro(cp437)
        // A drive inside the name would lead out of the folder on Windows.
        .arquivo("a/C:/fuga.txt", "dentro")
        .arquivo("a/D:fuga2.txt", "dentro tambem")
        .gravar(arquivo);
    const auto destino = raiz / caminho_utf8("Launcher " + NOME_LARGO) / "Velmoria";
    const auto tmp = raiz / "_baixando";
    fs::create_directory(tmp);
    plataforma::extrair_zip(arquivo, destino, tmp);
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_EQ(arvore(destino),
        (std::map<std::string, std::string> {
            { "Mapas", "<pasta>" },
            { "Mapas/" + NOME_LARGO + ".dat", "utf-8" },
            { "caf\xC3\xA9.txt", "cp437" },
            { "a", "<pasta>" },
            { "a/fuga.txt", "dentro" },
            { "a/fuga2.txt", "dentro tambem" },
        }));
}

}
}
