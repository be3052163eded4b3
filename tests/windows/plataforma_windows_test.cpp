// The Windows side of the platform layer, on the system itself (Wine in the
// test suite): what the portable tests cannot see from inside one process.
#include "configuracao.h"
#include "platform/ambiente.h"
#include "platform/executavel.h"
#include "platform/falhas.h"
#include "platform/fontes.h"
#include "platform/identidade.h"
#include "platform/processo.h"
#include "platform/utf8.h"
#include "processo_teste.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <chrono>
#include <fstream>

namespace velmoria {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path AJUDANTE = teste::caminho_do_host(AJUDANTE_EXE);

// Letters outside every ANSI code page the machine may use at once: a path
// that went through one would not survive.
const std::string NOME_LARGO = "Jogos do Jo\xC3\xA3o \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE6\x97\xA5\xE6\x9C\xAC";

TEST(AmbienteNoWindows, NomeSemCaixaValorLargoEVazioNaoEAusente)
{
    const std::string valor = "https://exemplo.test/" + NOME_LARGO + "/manifest.json";
    ASSERT_TRUE(SetEnvironmentVariableW(L"quillmoor_manifesto_url", caminho_utf8(valor).c_str()));
    EXPECT_EQ(plataforma::variavel_ambiente("QUILLMOOR_MANIFESTO_URL"), valor);
    fixar_configuracao();
    EXPECT_EQ(MANIFESTO_URL, valor);

    ASSERT_TRUE(SetEnvironmentVariableW(L"QUILLMOOR_MANIFESTO_URL", L""));
    EXPECT_EQ(plataforma::variavel_ambiente("quillmoor_manifesto_url"), std::string());
    fixar_configuracao();
    EXPECT_EQ(MANIFESTO_URL, SITE_URL + "/releases/manifest.json");

    ASSERT_TRUE(SetEnvironmentVariableW(L"QUILLMOOR_MANIFESTO_URL", nullptr));
    EXPECT_EQ(plataforma::variavel_ambiente("QUILLMOOR_MANIFESTO_URL"), std::nullopt);
    // Longer than the first buffer the lookup tries.
    const std::string longo(5000, 'x');
    ASSERT_TRUE(SetEnvironmentVariableW(L"VELMORIA_LONGO", caminho_utf8(longo).c_str()));
    EXPECT_EQ(plataforma::variavel_ambiente("VELMORIA_LONGO"), longo);
    SetEnvironmentVariableW(L"VELMORIA_LONGO", nullptr);
}

class InicioDoJogo : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetEnvironmentVariableW(L"VELMORIA_AJUDANTE", nullptr);
        SetEnvironmentVariableW(L"VELMORIA_AJUDANTE_SAIDA", nullptr);
    }
    teste::PastaTemporaria raiz;
};

TEST_F(InicioDoJogo, SoOCaminhoCompletoNaPastaDoJogoSemEsperarNemGuardarHandles)
{
    const struct {
        std::string pasta;
        bool citado;
    } casos[] = {
        { "Velmoria", false },
        { NOME_LARGO + "/Velmoria", true },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.pasta);
        const auto pasta = raiz / caminho_utf8(caso.pasta);
        fs::create_directories(pasta);
        const auto jogo = pasta / "Velmoria.exe";
        fs::copy_file(AJUDANTE, jogo);
        const auto saida = pasta / "inicio.txt";
        // The game runs in the launcher's environment: the mode and the output
        // travel through it.
        SetEnvironmentVariableW(L"VELMORIA_AJUDANTE", L"inicio");
        SetEnvironmentVariableW(L"VELMORIA_AJUDANTE_SAIDA", saida.c_str());
        // From a working folder that is not the game's.
        fs::current_path(raiz.caminho());

        DWORD handles_antes = 0, handles_depois = 0;
        GetProcessHandleCount(GetCurrentProcess(), &handles_antes);
        plataforma::iniciar_processo(jogo, pasta);
        GetProcessHandleCount(GetCurrentProcess(), &handles_depois);
        EXPECT_EQ(handles_depois, handles_antes);
        auto continuar = saida;
        continuar += L".continuar";
        teste::escrever_arquivo(continuar, "");

        ASSERT_TRUE(teste::esperar_arquivo(saida, 30s));
        const auto campos = teste::ler_campos(saida);
        const auto caminho = texto_utf8(jogo);
        EXPECT_EQ(campos.at("linha"), caso.citado ? "\"" + caminho + "\"" : caminho);
        EXPECT_EQ(campos.at("argumentos"), "1");
        EXPECT_EQ(campos.at("argv0"), caminho);
        EXPECT_EQ(caminho_utf8(campos.at("pasta")), pasta);
        EXPECT_EQ(campos.at("continuou"), "1");
    }
}

TEST_F(InicioDoJogo, ExecutavelQueNaoPodeSerIniciadoEFalhaDeArquivoNumaLinha)
{
    const auto pasta = raiz / caminho_utf8(NOME_LARGO);
    fs::create_directories(pasta);
    teste::escrever_arquivo(pasta / "texto.exe", "isto nao e um programa");
    for (const auto& jogo : { pasta / "falta.exe", pasta / "texto.exe" }) {
        SCOPED_TRACE(jogo.filename().string());
        try {
            plataforma::iniciar_processo(jogo, pasta);
            ADD_FAILURE() << "sem falha";
        } catch (const FalhaArquivo& f) {
            const std::string texto = f.what();
            EXPECT_NE(texto.find(texto_utf8(jogo.filename())), std::string::npos) << texto;
            EXPECT_EQ(texto.find_first_of("\r\n"), std::string::npos) << texto;
            // The system's text names the file through an insert ("%1"): filled, never shown raw.
            EXPECT_EQ(texto.find('%'), std::string::npos) << texto;
        }
    }
    EXPECT_THROW(plataforma::iniciar_processo(AJUDANTE, pasta / "sem pasta"), FalhaArquivo);
}

TEST(FluxosNoWindows, AusentesVaoParaONuloEOsDadosFicam)
{
    teste::PastaTemporaria pasta;
    // A windowed start: no standard handle at all.
    const HANDLE nenhum[3] = { nullptr, nullptr, nullptr };
    auto campos = teste::executar_ajudante(AJUDANTE, "fluxos", pasta / "nenhum.txt", {}, nenhum);
    EXPECT_EQ(campos.at("ausentes"), "111");
    EXPECT_EQ(campos.at("validos"), "111");
    EXPECT_EQ(campos.at("printf"), "1");
    EXPECT_EQ(campos.at("fprintf"), "1");
    EXPECT_EQ(campos.at("leitura"), "0");

    // Output given, the rest missing: what was given is kept.
    SECURITY_ATTRIBUTES herdavel { sizeof(herdavel), nullptr, TRUE };
    HANDLE ler = nullptr, escrever = nullptr;
    ASSERT_TRUE(CreatePipe(&ler, &escrever, &herdavel, 0));
    SetHandleInformation(ler, HANDLE_FLAG_INHERIT, 0);
    const HANDLE so_saida[3] = { nullptr, escrever, nullptr };
    campos = teste::executar_ajudante(AJUDANTE, "fluxos", pasta / "saida.txt", {}, so_saida);
    CloseHandle(escrever);
    std::string recebido;
    char bloco[256];
    DWORD lidos = 0;
    while (ReadFile(ler, bloco, sizeof bloco, &lidos, nullptr) && lidos > 0)
        recebido.append(bloco, lidos);
    CloseHandle(ler);
    EXPECT_EQ(campos.at("ausentes"), "101");
    EXPECT_EQ(campos.at("validos"), "111");
    EXPECT_EQ(campos.at("printf"), "1");
    EXPECT_NE(recebido.find("saida herdada"), std::string::npos) << recebido;
    EXPECT_EQ(recebido.find("erro descartado"), std::string::npos) << recebido;
}

// The helper copied into pasta as the launcher and started from another
// working folder: the folders it works out.
void conferir_pastas(const fs::path& raiz, const fs::path& pasta)
{
    fs::create_directories(pasta);
    const auto programa = pasta / "VelmoriaLauncher.exe";
    fs::copy_file(AJUDANTE, programa);
    const auto campos = teste::executar_ajudante(programa, "pastas", raiz / "pastas.txt");
    EXPECT_EQ(caminho_utf8(campos.at("base")), pasta);
    EXPECT_EQ(caminho_utf8(campos.at("assets")), pasta / "assets");
    EXPECT_EQ(caminho_utf8(campos.at("instalacao")), pasta / "Velmoria");
}

TEST(PastasNoWindows, DaPastaDoExecutavelComLetrasDeNenhumaPaginaDeCodigo)
{
    teste::PastaTemporaria raiz;
    conferir_pastas(raiz.caminho(), raiz / caminho_utf8(NOME_LARGO) / caminho_utf8("Launcher " + NOME_LARGO));
}

TEST(PastasNoWindows, DaPastaDoExecutavelAlemDoLimiteClassico)
{
    teste::PastaTemporaria raiz;
    auto pasta = raiz / caminho_utf8(NOME_LARGO);
    while (pasta.wstring().size() < 300)
        pasta /= caminho_utf8("pasta com um nome bem comprido " + NOME_LARGO);
    try {
        conferir_pastas(raiz.caminho(), pasta);
    } catch (const std::runtime_error& e) {
        if (teste::sob_wine())
            GTEST_SKIP() << "known Wine gap: CreateProcessW cannot start a program whose path is longer than "
                            "MAX_PATH (" << e.what() << "), so GetModuleFileNameW's long paths are only "
                            "confirmed on a real Windows";
        throw;
    }
}

TEST(IdentidadeNoWindows, IdentificadorDoModeloDeAplicacao)
{
    plataforma::definir_id_modelo_aplicacao(std::string(ID_MODELO_APLICACAO));
    plataforma::remover_pasta_atual_da_busca();
    using Ler = HRESULT(WINAPI*)(PWSTR*);
    auto ler = reinterpret_cast<Ler>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"shell32.dll"), "GetCurrentProcessExplicitAppUserModelID")));
    PWSTR lido = nullptr;
    if (ler == nullptr || FAILED(ler(&lido))) {
        if (teste::sob_wine())
            GTEST_SKIP() << "known Wine gap: GetCurrentProcessExplicitAppUserModelID is missing, so the identifier "
                            "set cannot be read back (only a real Windows confirms it)";
        FAIL() << "the identifier cannot be read back";
    }
    EXPECT_EQ(texto_utf8(fs::path(lido)), ID_MODELO_APLICACAO);
    CoTaskMemFree(lido);
}

std::string inicio_de(const fs::path& arquivo)
{
    std::ifstream f(arquivo, std::ios::binary);
    char bytes[4] = {};
    f.read(bytes, 4);
    return std::string(bytes, 4);
}

bool parece_fonte(const fs::path& arquivo)
{
    const auto b = inicio_de(arquivo);
    return b == std::string("\x00\x01\x00\x00", 4) || b == "OTTO" || b == "true" || b == "ttcf";
}

class FontesNoWindows : public ::testing::Test {
protected:
    static constexpr wchar_t CHAVE[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

    void TearDown() override
    {
        for (const auto& [raiz, nome] : m_valores) {
            HKEY chave = nullptr;
            if (RegOpenKeyExW(raiz, CHAVE, 0, KEY_SET_VALUE, &chave) == ERROR_SUCCESS) {
                RegDeleteValueW(chave, nome.c_str());
                RegCloseKey(chave);
            }
        }
        for (const auto& arquivo : m_arquivos)
            fs::remove(arquivo);
    }

    void registrar(HKEY raiz, const std::wstring& nome, const std::wstring& dados)
    {
        HKEY chave = nullptr;
        ASSERT_EQ(RegCreateKeyExW(raiz, CHAVE, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &chave, nullptr), ERROR_SUCCESS);
        RegSetValueExW(chave, nome.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(dados.c_str()),
            static_cast<DWORD>((dados.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(chave);
        m_valores.emplace_back(raiz, nome);
    }

    fs::path pasta_fontes()
    {
        wchar_t windows[MAX_PATH];
        GetSystemWindowsDirectoryW(windows, MAX_PATH);
        return fs::path(windows) / L"Fonts";
    }

    std::vector<std::pair<HKEY, std::wstring>> m_valores;
    std::vector<fs::path> m_arquivos;
    teste::PastaTemporaria m_pasta;
};

TEST_F(FontesNoWindows, SegoeUiOuAFontePadraoEmCadaPeso)
{
    for (const bool negrito : { false, true }) {
        SCOPED_TRACE(negrito ? "negrito" : "normal");
        const auto arquivo = plataforma::localizar_fonte("Segoe UI", negrito);
        EXPECT_TRUE(fs::is_regular_file(arquivo)) << texto_utf8(arquivo);
        EXPECT_TRUE(parece_fonte(arquivo)) << texto_utf8(arquivo);
        if (teste::sob_wine()) {
            // Wine has no Segoe UI: the default font stands in.
            const auto nome = texto_utf8(arquivo.filename());
            EXPECT_EQ(nome.find("egoe"), std::string::npos) << nome;
            EXPECT_EQ(nome.find("Bold") != std::string::npos, negrito) << nome;
        }
    }
}

TEST_F(FontesNoWindows, FamiliaEPesoPeloRegistroDasFontes)
{
    // Two copies of the default font under a family of the test's own: the
    // bold face registered for the user with its full path, the regular one
    // for the machine by its name in the Windows Fonts folder.
    const auto modelo = plataforma::localizar_fonte("Segoe UI", false);
    const auto negrito = m_pasta / caminho_utf8(NOME_LARGO + " negrito.ttf");
    fs::copy_file(modelo, negrito);
    const auto normal = pasta_fontes() / L"velmoria-teste-normal.ttf";
    fs::create_directories(normal.parent_path());
    fs::copy_file(modelo, normal, fs::copy_options::overwrite_existing);
    m_arquivos.push_back(normal);
    registrar(HKEY_CURRENT_USER, L"Velmoria Teste Bold (TrueType)", negrito.wstring());
    registrar(HKEY_LOCAL_MACHINE, L"Velmoria Teste (TrueType)", L"velmoria-teste-normal.ttf");
    // A registered name whose file is missing is passed over.
    registrar(HKEY_LOCAL_MACHINE, L"Velmoria Fantasma (TrueType)", L"nao-existe.ttf");

    EXPECT_EQ(plataforma::localizar_fonte("Velmoria Teste", true), negrito);
    EXPECT_EQ(plataforma::localizar_fonte("velmoria teste", false), normal);
    EXPECT_NE(plataforma::localizar_fonte("Velmoria Fantasma", false).filename(), L"nao-existe.ttf");
}

}
}
