// The installed launcher, run as a process in a real window (the X display in
// DISPLAY, Xvfb in the test suite), against a release served on 127.0.0.1.
#include "platform/sha256.h"
#include "platform/utf8.h"
#include "support/construtor_zip.h"
#include "support/launcher_filho.h"
#include "support/pasta_temporaria.h"
#include "support/servidor_http.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace velmoria {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string sha256_de(const std::string& bytes)
{
    plataforma::Sha256 h;
    h.atualizar(std::as_bytes(std::span(bytes.data(), bytes.size())));
    std::string hex;
    for (unsigned char b : h.finalizar()) {
        char par[3];
        std::snprintf(par, sizeof par, "%02x", b);
        hex += par;
    }
    return hex;
}

std::string zip_de(const teste::ConstrutorZip& construtor, const fs::path& pasta, const std::string& nome)
{
    construtor.gravar(pasta / nome);
    return teste::ler_arquivo(pasta / nome);
}

std::string saida_de(const std::string& comando)
{
    std::string saida;
    if (FILE* f = popen(comando.c_str(), "r")) {
        char bloco[4096];
        std::size_t n;
        while ((n = std::fread(bloco, 1, sizeof bloco, f)) > 0)
            saida.append(bloco, n);
        pclose(f);
    }
    return saida;
}

bool esperar(const std::function<bool()>& condicao, std::chrono::milliseconds prazo)
{
    const auto fim = std::chrono::steady_clock::now() + prazo;
    while (std::chrono::steady_clock::now() < fim) {
        if (condicao())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return condicao();
}

bool janela_aberta()
{
    return saida_de("xwininfo -root -tree 2>/dev/null").find("Launcher") != std::string::npos;
}

// Gives the launcher's window a new size from outside, as any X client may where
// no window manager stands guard (Xvfb has none).
bool redimensionar_janela(unsigned w, unsigned h)
{
    // xwininfo's tree has a line per window: its id, then its quoted title.
    const std::string arvore = saida_de("xwininfo -root -tree 2>/dev/null");
    const auto titulo = arvore.find("Launcher\"");
    if (titulo == std::string::npos)
        return false;
    const auto linha = arvore.rfind('\n', titulo) + 1;
    const Window janela = std::stoul(arvore.substr(linha, titulo - linha), nullptr, 16);
    Display* x = XOpenDisplay(nullptr);
    if (!x)
        return false;
    XResizeWindow(x, janela, w, h);
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}

// A screenshot of the whole display into the build's artefacts folder.
bool capturar_tela(const std::string& nome)
{
    fs::create_directories(PASTA_ARTEFATOS);
    const auto destino = fs::path(PASTA_ARTEFATOS) / nome;
    return std::system(("import -window root '" + destino.string() + "' 2>/dev/null").c_str()) == 0;
}

struct Pacote {
    std::string arquivo;
    std::string bytes;
};

class PontaAPonta : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (DISPLAY is unset); scripts/testar.sh starts Xvfb for these tests";
        const std::string instalar = "'" CMAKE_COMANDO "' --install '" PASTA_BINARIOS "' --prefix '" + m_launcher.string() + "' >/dev/null";
        ASSERT_EQ(std::system(instalar.c_str()), 0) << instalar;
        ASSERT_TRUE(fs::is_regular_file(m_launcher / "VelmoriaLauncher"));
        ASSERT_TRUE(fs::is_regular_file(m_launcher / "assets" / "capa.jpg"));
        fs::create_directories(m_fora);
        teste::escrever_arquivo(m_launcher / "server_config.txt", CONFIG);
        publicar_release(1);
    }

    // Release n: the game's code, its data and its music; only the code changes between releases.
    void publicar_release(int n)
    {
        const fs::path zips = m_pasta / ("zips" + std::to_string(n));
        fs::create_directories(zips);
        const std::string jogo = teste::ler_arquivo(JOGO_FICTICIO);
        m_pacotes["codigo"] = { "codigo.zip",
            zip_de(teste::ConstrutorZip().arquivo("Velmoria.exe", jogo, 0755).arquivo("bin/motor.dll", "motor " + std::to_string(n)),
                zips, "codigo.zip") };
        m_pacotes["dados"] = { "dados.zip",
            zip_de(teste::ConstrutorZip().arquivo("dados/mapas/vale.txt", "vale de Velmoria").arquivo("dados/textos/ação.txt", "ção"),
                zips, "dados.zip") };
        std::mt19937 gerador(7);
        std::string musica(1500000, '\0');
        for (char& c : musica)
            c = static_cast<char>(gerador());
        m_pacotes["musica"] = { "musica.zip",
            zip_de(teste::ConstrutorZip().arquivo("musica/tema.ogg", musica, 0644, teste::ConstrutorZip::Metodo::guardar), zips, "musica.zip") };

        std::string pacotes;
        for (const auto& [nome, p] : m_pacotes) {
            if (!pacotes.empty())
                pacotes += ", ";
            pacotes += "\"" + nome + "\": {\"url\": \"" + m_servidor->url("/pacotes/" + p.arquivo) + "\", \"arquivo\": \"" + p.arquivo
                + "\", \"sha256\": \"" + sha256_de(p.bytes) + "\"}";
            m_servidor->corpo("/pacotes/" + p.arquivo, p.bytes);
        }
        m_servidor->corpo("/manifest.json", "{\"versao\": \"" + std::to_string(n) + ".0\", \"pacotes\": {" + pacotes + "}}");
    }

    // What instalado.json must hold after installing the packages in the current release.
    std::string registro_esperado() const
    {
        std::string r = "{";
        for (const auto& [nome, p] : m_pacotes) {
            if (r.size() > 1)
                r += ", ";
            r += "\"" + nome + "\": \"" + sha256_de(p.bytes) + "\"";
        }
        return r + "}";
    }

    // Runs the installed launcher to its end and gives its exit status.
    int rodar(const std::string& manifesto, const std::function<void(teste::LauncherFilho&)>& durante = {})
    {
        fs::remove(m_instalacao / "jogo_iniciado.txt");
        teste::LauncherFilho launcher(m_launcher / "VelmoriaLauncher", manifesto, m_fora);
        EXPECT_TRUE(launcher.iniciou());
        if (durante)
            durante(launcher);
        return launcher.esperar_fim(60s);
    }
    int rodar(const std::function<void(teste::LauncherFilho&)>& durante = {}) { return rodar(m_servidor->url("/manifest.json"), durante); }

    std::vector<std::string> pacotes_pedidos() const
    {
        std::vector<std::string> nomes;
        for (const auto& p : m_servidor->pedidos())
            if (p.caminho.rfind("/pacotes/", 0) == 0)
                nomes.push_back(p.caminho.substr(9));
        return nomes;
    }

    // The stand-in game ran from the install folder with no arguments and found the player's settings there.
    void conferir_jogo_iniciado()
    {
        ASSERT_TRUE(esperar([&] { return fs::exists(m_instalacao / "jogo_iniciado.txt"); }, 10s)) << "the game was not started";
        std::string registro;
        // The game writes its record as it starts; wait until it is whole.
        esperar([&] {
            registro = teste::ler_arquivo(m_instalacao / "jogo_iniciado.txt");
            return registro.find("---\n") != std::string::npos && registro.size() >= registro.find("---\n") + 4 + CONFIG.size();
        }, 5s);
        EXPECT_EQ(registro,
            "pasta=" + texto_utf8(m_instalacao) + "\nargumentos=0\nserver_config=presente\n---\n" + std::string(CONFIG));
        EXPECT_EQ(teste::ler_arquivo(m_instalacao / "server_config.txt"), CONFIG);
    }

    void conferir_arquivos(int release)
    {
        EXPECT_EQ(teste::ler_arquivo(m_instalacao / "bin" / "motor.dll"), "motor " + std::to_string(release));
        EXPECT_EQ(teste::ler_arquivo(m_instalacao / "Velmoria.exe"), teste::ler_arquivo(JOGO_FICTICIO));
        EXPECT_EQ(teste::ler_arquivo(m_instalacao / "dados" / "mapas" / "vale.txt"), "vale de Velmoria");
        EXPECT_EQ(teste::ler_arquivo(m_instalacao / "dados" / "textos" / caminho_utf8("ação.txt")), "ção");
        EXPECT_EQ(fs::file_size(m_instalacao / "musica" / "tema.ogg"), 1500000u);
        EXPECT_FALSE(fs::exists(m_instalacao / "_baixando"));
    }

    std::string registro() const { return teste::ler_arquivo(m_launcher / "instalado.json"); }

    // A first installation of the current release, whole; gives the record it leaves.
    std::string instalar()
    {
        EXPECT_EQ(rodar(), 0);
        conferir_jogo_iniciado();
        return registro();
    }

    inline static const std::string CONFIG = "servidor=127.0.0.1\nporta=7171\n# ação\r\n";

    teste::PastaTemporaria m_pasta { "velmoria e2e ção" };
    fs::path m_launcher = m_pasta / caminho_utf8("Launcher ção");
    fs::path m_instalacao = m_launcher / "Velmoria";
    fs::path m_fora = m_pasta / "outra pasta";
    std::unique_ptr<teste::ServidorHttp> m_servidor = std::make_unique<teste::ServidorHttp>();
    std::map<std::string, Pacote> m_pacotes;
};

TEST_F(PontaAPonta, PrimeiraInstalacaoBaixaTudoEAbreOJogo)
{
    // The music goes out slowly, so the window is seen while it works.
    m_servidor->lento("/pacotes/musica.zip", m_pacotes["musica"].bytes, 100000, 100ms);
    const int status = rodar([&](teste::LauncherFilho&) {
        ASSERT_TRUE(esperar(janela_aberta, 15s)) << "no launcher window appeared";
        std::this_thread::sleep_for(600ms);
        EXPECT_TRUE(capturar_tela("e2e-instalando.png"));
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(registro(), registro_esperado());
    EXPECT_EQ(pacotes_pedidos(), (std::vector<std::string> { "codigo.zip", "dados.zip", "musica.zip" }));
    for (const auto& p : m_servidor->pedidos())
        EXPECT_EQ(p.cabecalho("User-Agent"), "Velmoria-Launcher") << p.caminho;
    conferir_arquivos(1);
    conferir_jogo_iniciado();
}

TEST_F(PontaAPonta, SegundaPartidaEmDiaSoBuscaOManifesto)
{
    const std::string depois_da_instalacao = instalar();
    const auto pedidos_antes = m_servidor->pedidos().size();

    const int status = rodar([&](teste::LauncherFilho&) {
        // The final status stays on screen for 37 frames before the game starts:
        // a picture of it once the art is up, if the launcher is still there.
        if (esperar(janela_aberta, 15s)) {
            std::this_thread::sleep_for(250ms);
            capturar_tela("e2e-em-dia.png");
        }
    });
    EXPECT_EQ(status, 0);
    const auto pedidos = m_servidor->pedidos();
    ASSERT_EQ(pedidos.size(), pedidos_antes + 1);
    EXPECT_EQ(pedidos.back().caminho, "/manifest.json");
    EXPECT_EQ(registro(), depois_da_instalacao);
    conferir_arquivos(1);
    conferir_jogo_iniciado();
}

TEST_F(PontaAPonta, NovaVersaoBaixaSoOPacoteQueMudou)
{
    const std::string antes = instalar();
    publicar_release(2);
    const auto ja_pedidos = pacotes_pedidos().size();

    EXPECT_EQ(rodar(), 0);
    const auto pedidos = pacotes_pedidos();
    EXPECT_EQ(std::vector<std::string>(pedidos.begin() + static_cast<long>(ja_pedidos), pedidos.end()),
        (std::vector<std::string> { "codigo.zip" }));
    EXPECT_NE(registro(), antes);
    EXPECT_EQ(registro(), registro_esperado());
    conferir_arquivos(2);
    conferir_jogo_iniciado();
}

TEST_F(PontaAPonta, SemConexaoAbreOJogoInstalado)
{
    const std::string antes = instalar();
    const std::string endereco = m_servidor->url("/manifest.json");
    m_servidor.reset(); // nothing listens there any more

    EXPECT_EQ(rodar(endereco), 0);
    EXPECT_EQ(registro(), antes);
    conferir_arquivos(1);
    conferir_jogo_iniciado();
}

TEST_F(PontaAPonta, JanelaRedimensionadaDeForaSegueAberta)
{
    const std::string endereco = m_servidor->url("/manifest.json");
    m_servidor.reset(); // the error view stays until the window is closed

    const int status = rodar(endereco, [&](teste::LauncherFilho& launcher) {
        ASSERT_TRUE(esperar(janela_aberta, 15s)) << "no launcher window appeared";
        std::this_thread::sleep_for(500ms);
        for (auto [w, h] : { std::pair { 600u, 400u }, std::pair { 1100u, 760u } }) {
            ASSERT_TRUE(redimensionar_janela(w, h)) << w << "x" << h;
            std::this_thread::sleep_for(500ms);
        }
        EXPECT_TRUE(capturar_tela("e2e-redimensionada.png"));
        EXPECT_TRUE(janela_aberta());
        launcher.pedir_fechar();
    });
    EXPECT_EQ(status, 0);
}

TEST_F(PontaAPonta, ErroSemJogoFicaNaTelaAteFecharAJanela)
{
    const std::pair<const char*, std::function<std::string()>> casos[] = {
        // A package without a digest, whose name, quoted in the failure text, wraps
        // into a line of nothing but a zero-width space.
        { "linha-sem-largura", [&] {
             const std::string nome = std::string(55, 'B') + " \\u200b " + std::string(56, 'C');
             m_servidor->corpo("/sem-sha256.json", "{\"versao\": \"1.0\", \"pacotes\": {\"" + nome + "\": {\"url\": \""
                     + m_servidor->url("/pacotes/codigo.zip") + "\", \"arquivo\": \"codigo.zip\"}}}");
             return m_servidor->url("/sem-sha256.json");
         } },
        { "sem-conexao", [&] {
             const std::string endereco = m_servidor->url("/manifest.json");
             m_servidor.reset(); // nothing listens there any more
             return endereco;
         } },
    };
    for (const auto& [nome, preparar] : casos) {
        SCOPED_TRACE(nome);
        const std::string manifesto = preparar();
        const int status = rodar(manifesto, [&](teste::LauncherFilho& launcher) {
            ASSERT_TRUE(esperar(janela_aberta, 15s)) << "no launcher window appeared";
            // The error stays on screen: the launcher is still running well after its run ended.
            std::this_thread::sleep_for(1500ms);
            EXPECT_TRUE(capturar_tela(std::string("e2e-erro-") + nome + ".png"));
            EXPECT_TRUE(janela_aberta());
            launcher.pedir_fechar();
        });
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(fs::exists(m_launcher / "instalado.json"));
        EXPECT_FALSE(fs::exists(m_instalacao));
    }
}

}
}
