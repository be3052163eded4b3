// Files on Windows: every path wide, from UTF-8 through an explicit conversion.
#include "platform/arquivos.h"
#include "platform/falhas.h"
#include "platform/utf8.h"
#include "platform/processo.h"
#include "platform/zip.h"
#include "processo_teste.h"
#include "support/construtor_zip.h"
#include "support/pasta_temporaria.h"
#include "support/publicacao.h"
#include "textos.h"
#include "update/jogo.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace velmoria {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// Windows ignores letter case: names that differ only in it are one file, which
// keeps the last member's content as writing them in archive order would; a
// member under the run's temporary folder is skipped in any case too.
TEST(ExtrairZipNoWindows, NomesQueSoDiferemNaCaixaSaoUmSoArquivoComOUltimoMembro)
{
    teste::PastaTemporaria raiz;
    const auto arquivo = raiz / "pacote.zip";
    // The first member is large, so that writing both side by side would let it
    // finish last; the others make work enough for several threads.
    teste::ConstrutorZip zip;
    zip.arquivo("Dados/a.txt", teste::bytes_aleatorios(4 << 20), 0644, teste::ConstrutorZip::Metodo::guardar)
        .arquivo("dados/A.TXT", "o ultimo")
        .arquivo("_BAIXANDO/preso.txt", "preso");
    // Which spelling the entries keep is the system's affair; keys are compared in lower case.
    std::map<std::string, std::string> esperado { { "dados", "<pasta>" }, { "dados/a.txt", "o ultimo" } };
    for (int i = 0; i < 40; ++i) {
        zip.arquivo("Dados/" + std::to_string(i) + ".bin", std::string(20000, static_cast<char>('a' + i % 26)));
        esperado["dados/" + std::to_string(i) + ".bin"] = std::string(20000, static_cast<char>('a' + i % 26));
    }
    zip.gravar(arquivo);
    // Repeated: which thread meets which member changes from run to run.
    for (int vez = 0; vez < 6; ++vez) {
        SCOPED_TRACE(vez);
        const auto destino = raiz / ("Velmoria" + std::to_string(vez));
        const auto tmp = destino / "_baixando";
        fs::create_directories(tmp);
        plataforma::extrair_zip(arquivo, destino, tmp);
        EXPECT_TRUE(fs::is_empty(tmp));
        fs::remove(tmp);
        std::map<std::string, std::string> obtido;
        for (const auto& [nome, conteudo] : arvore(destino)) {
            std::string minusculo = nome;
            for (auto& c : minusculo)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            obtido[minusculo] = conteudo;
        }
        EXPECT_TRUE(obtido == esperado) << obtido.size() << " entradas";
        EXPECT_EQ(teste::ler_arquivo(destino / "DADOS" / "a.TXT"), "o ultimo");
    }
}

// Makes link a junction to the folder alvo, as "mklink /J" does; false where the
// system cannot.
bool criar_juncao(const fs::path& link, const fs::path& alvo)
{
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return false;
    HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring impresso = fs::absolute(alvo).wstring();
    const std::wstring substituto = L"\\??\\" + impresso;
    // The mount-point layout: tag, data length, reserved, then four name offsets
    // and lengths in bytes, then both names, each ending in a null.
    const auto bytes_de = [](const std::wstring& w) { return static_cast<WORD>(w.size() * sizeof(wchar_t)); };
    std::vector<WORD> nomes(4);
    nomes[0] = 0;
    nomes[1] = bytes_de(substituto);
    nomes[2] = static_cast<WORD>(bytes_de(substituto) + sizeof(wchar_t));
    nomes[3] = bytes_de(impresso);
    std::vector<wchar_t> caminhos(substituto.begin(), substituto.end());
    caminhos.push_back(L'\0');
    caminhos.insert(caminhos.end(), impresso.begin(), impresso.end());
    caminhos.push_back(L'\0');
    const WORD dados = static_cast<WORD>(nomes.size() * sizeof(WORD) + caminhos.size() * sizeof(wchar_t));
    std::vector<BYTE> buffer(8 + dados);
    const DWORD etiqueta = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &etiqueta, 4);
    std::memcpy(buffer.data() + 4, &dados, 2);
    std::memcpy(buffer.data() + 8, nomes.data(), nomes.size() * sizeof(WORD));
    std::memcpy(buffer.data() + 8 + nomes.size() * sizeof(WORD), caminhos.data(), caminhos.size() * sizeof(wchar_t));
    DWORD devolvidos = 0;
    const bool feito = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, 0,
        &devolvidos, nullptr);
    CloseHandle(h);
    if (!feito)
        RemoveDirectoryW(link.c_str());
    return feito;
}

class JuncoesNoWindows : public teste::Publicacao {
protected:
    teste::PastaTemporaria fora { "velmoria-fora" };

    void SetUp() override
    {
        Publicacao::SetUp();
        teste::escrever_arquivo(fora / "pasta" / "dentro.txt", "de outro dono");
        teste::escrever_arquivo(base / "server_config.txt", "ip=127.0.0.1");
        publicar_manifesto({ { "codigo", publicar("codigo.zip", { { "Velmoria.exe", "jogo novo" } }) } });
    }
};

TEST_F(JuncoesNoWindows, UmaJuncaoNaPastaDoLauncherNuncaLevaUmaEscritaOuUmaRemocaoParaFora)
{
    const struct {
        const char* nome;
        fs::path juncao;
    } casos[] = {
        { "_baixando", baixando },
        { "uma entrada de _baixando", baixando / "resto" },
        { "o .parcial deixado", baixando / "codigo.parcial" },
        { "a copia da configuracao", instalacao / "server_config.txt" },
    };
    const auto original = arvore(fora.caminho());
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        fs::remove_all(instalacao);
        fs::remove(base / "instalado.json");
        fs::create_directories(caso.juncao.parent_path());
        if (!criar_juncao(caso.juncao, fora / "pasta"))
            GTEST_SKIP() << (teste::sob_wine() ? "Wine gap: " : "") << "this system makes no junctions (FSCTL_SET_REPARSE_POINT fails with "
                         << GetLastError() << ")";
        ASSERT_TRUE(plataforma::eh_link(caso.juncao));

        const auto fim = rodar();
        EXPECT_EQ(fim.erro, "");
        EXPECT_EQ(fim.mensagem, t("pronto"));
        EXPECT_EQ(teste::ler_arquivo(jogo), "jogo novo");
        EXPECT_FALSE(fs::exists(baixando));
        _copiar_configuracao(base.caminho(), jogo);
        EXPECT_EQ(teste::ler_arquivo(instalacao / "server_config.txt"), "ip=127.0.0.1");
        EXPECT_EQ(arvore(fora.caminho()), original) << "algo mudou fora da pasta do launcher";
    }
}

// The helper holds a file open for a while, sharing it with nobody, as a virus
// scanner does with a file just written.
class PresoPorOutroProcesso : public ::testing::Test {
protected:
    teste::PastaTemporaria raiz;
    const fs::path AJUDANTE = teste::caminho_do_host(AJUDANTE_EXE);
    fs::path saida = raiz / "ajudante.txt";

    void segurar(const fs::path& arquivo, std::chrono::milliseconds quanto)
    {
        SetEnvironmentVariableW(L"VELMORIA_AJUDANTE", L"segurar");
        SetEnvironmentVariableW(L"VELMORIA_AJUDANTE_SAIDA", saida.c_str());
        SetEnvironmentVariableW(L"VELMORIA_AJUDANTE_ARQUIVO", arquivo.c_str());
        SetEnvironmentVariableW(L"VELMORIA_AJUDANTE_MS", std::to_wstring(quanto.count()).c_str());
        plataforma::iniciar_processo(AJUDANTE, raiz.caminho());
        for (const auto* nome : { L"VELMORIA_AJUDANTE", L"VELMORIA_AJUDANTE_SAIDA", L"VELMORIA_AJUDANTE_ARQUIVO", L"VELMORIA_AJUDANTE_MS" })
            SetEnvironmentVariableW(nome, nullptr);
        ASSERT_TRUE(teste::esperar_arquivo(saida, 60s)) << "o ajudante nao abriu o arquivo";
        ASSERT_EQ(teste::ler_campos(saida)["aberto"], "1");
    }

    void TearDown() override
    {
        // The helper lets go before its folder goes.
        for (const auto fim = std::chrono::steady_clock::now() + 60s;
             fs::exists(saida) && teste::ler_campos(saida)["liberado"] != "1" && std::chrono::steady_clock::now() < fim;)
            std::this_thread::sleep_for(50ms);
    }
};

TEST_F(PresoPorOutroProcesso, RenomearSubstituirERemoverEsperamQueOArquivoSejaSolto)
{
    const auto tmp = raiz / "_baixando";
    fs::create_directory(tmp);
    const struct {
        const char* nome;
        const char* preso;
        std::function<void()> operacao;
        std::function<void()> conferir;
    } casos[] = {
        { "o registro substituido", "instalado.json",
            [&] { plataforma::substituir_arquivo(raiz / "instalado.json", "{}", tmp); },
            [&] { EXPECT_EQ(teste::ler_arquivo(raiz / "instalado.json"), "{}"); } },
        { "um arquivo extraido sobre o antigo", "Velmoria.exe",
            [&] {
                teste::ConstrutorZip().arquivo("Velmoria.exe", "novo").gravar(tmp / "codigo.zip");
                plataforma::extrair_zip(tmp / "codigo.zip", raiz.caminho(), tmp);
                fs::remove(tmp / "codigo.zip");
            },
            [&] { EXPECT_EQ(teste::ler_arquivo(raiz / "Velmoria.exe"), "novo"); } },
        { "o download renomeado", "codigo.parcial",
            [&] { plataforma::renomear(raiz / "codigo.parcial", raiz / "codigo.zip"); },
            [&] { EXPECT_EQ(teste::ler_arquivo(raiz / "codigo.zip"), "antigo"); } },
        { "o arquivo baixado removido", "codigo.zip", [&] { plataforma::remover_arquivo(raiz / "codigo.zip"); },
            [&] { EXPECT_FALSE(fs::exists(raiz / "codigo.zip")); } },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        fs::remove(saida);
        teste::escrever_arquivo(raiz / caso.preso, "antigo");
        segurar(raiz / caso.preso, 500ms);
        ASSERT_FALSE(HasFatalFailure());
        const auto inicio = std::chrono::steady_clock::now();
        try {
            caso.operacao();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        // It waited for the helper to let go, which it does half a second after taking it.
        EXPECT_GE(std::chrono::steady_clock::now() - inicio, 200ms);
        TearDown();
        caso.conferir();
    }
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(PresoPorOutroProcesso, PresoAlemDasNovasTentativasFalhaComoAntes)
{
    const auto tmp = raiz / "_baixando";
    fs::create_directory(tmp);
    const auto destino = raiz / "instalado.json";
    teste::escrever_arquivo(destino, "antigo");
    segurar(destino, 8000ms);
    ASSERT_FALSE(HasFatalFailure());
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_THROW(plataforma::substituir_arquivo(destino, "{}", tmp), FalhaArquivo);
    // About 3 s of tries: neither given up at once nor waiting on without end.
    const auto passado = std::chrono::steady_clock::now() - inicio;
    EXPECT_GE(passado, 2500ms);
    EXPECT_LT(passado, 7500ms);
    TearDown();
    EXPECT_EQ(teste::ler_arquivo(destino), "antigo");
    EXPECT_TRUE(fs::is_empty(tmp));
}

}
}
