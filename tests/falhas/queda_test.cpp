// Crash consistency of the installed launcher: it is started (offscreen) on a
// release of several packages served slowly, killed with SIGKILL at instants
// spread over the whole installation, and run again to completion after each
// kill. Every time the record must end as exactly the expected bytes (an entry
// of a package no release lists any more included: a record ever cut short
// would have lost it), and the launcher folder must hold exactly what an
// uninterrupted installation leaves: no temporary file of any step anywhere.
//
// VELMORIA_SEMENTE chooses another seed for the instants; VELMORIA_QUEDAS the
// number of kills.
#include "platform/arquivos.h"
#include "support/construtor_zip.h"
#include "support/launcher_filho.h"
#include "support/pasta_temporaria.h"
#include "support/servidor_http.h"
#include "update/json.h"
#include "support/publicacao.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace velmoria {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

using teste::sha256_de;

unsigned numero_do_ambiente(const char* nome, unsigned padrao)
{
    const char* valor = std::getenv(nome);
    return valor && *valor ? static_cast<unsigned>(std::stoul(valor)) : padrao;
}

// The entry an older launcher left for a package that no release lists any
// more: a record ever cut short reads as empty and loses it for good.
const std::string ANTIGO(64, 'e');

struct Pacote {
    std::string nome;
    std::string arquivo;
    std::map<std::string, std::string> membros;
    std::string zip {};
};

class Queda : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string instalar = "'" CMAKE_COMANDO "' --install '" PASTA_BINARIOS "' --prefix '" + m_launcher.string() + "' >/dev/null";
        ASSERT_EQ(std::system(instalar.c_str()), 0) << instalar;
        ASSERT_TRUE(fs::is_regular_file(m_launcher / "VelmoriaLauncher"));
        fs::create_directories(m_fora);
        m_lancamentos = { lancamento(1), lancamento(2) };
    }

    // Release n of four packages; every file changes between releases, the
    // paths stay. Archives of a few hundred KB, served 32 KB every 10 ms, and
    // extractions of several MB across many files.
    std::vector<Pacote> lancamento(int n)
    {
        const auto v = std::to_string(n);
        std::vector<Pacote> pacotes(4);
        pacotes[0] = { "arte", "arte.zip", {} };
        for (int i = 0; i < 3; ++i)
            pacotes[0].membros["arte/textura" + std::to_string(i) + ".png"] = teste::bytes_aleatorios(100000, n * 10 + i);
        pacotes[1] = { "codigo", "codigo.zip", { { "Velmoria.exe", "#!/bin/sh\n# versao " + v + "\nexit 0\n" },
                                                   { "codigo/motor.dll", teste::bytes_aleatorios(150000, n * 10 + 5) } } };
        pacotes[2] = { "dados", "dados.zip", {} };
        for (int i = 0; i < 300; ++i)
            pacotes[2].membros["dados/mapa" + std::to_string(i) + ".txt"] = std::string(16000, static_cast<char>('a' + i % 26)) + v;
        pacotes[3] = { "musica", "musica.zip", { { "musica/tema.ogg", std::string(12'000'000, 'm') + v },
                                                   { "musica/efeitos.ogg", teste::bytes_aleatorios(120000, n * 10 + 7) } } };
        for (auto& p : pacotes) {
            teste::ConstrutorZip construtor;
            for (const auto& [nome, conteudo] : p.membros)
                construtor.arquivo(nome, conteudo, nome == "Velmoria.exe" ? 0755 : 0644);
            const auto caminho = m_pasta / ("v" + v + "-" + p.arquivo);
            construtor.gravar(caminho);
            p.zip = teste::ler_arquivo(caminho);
        }
        return pacotes;
    }

    void publicar(std::size_t indice)
    {
        const auto& pacotes = m_lancamentos[indice];
        Json lista = Json::object();
        for (const auto& p : pacotes) {
            const std::string caminho = "/v" + std::to_string(indice) + "/" + p.arquivo;
            m_servidor.lento(caminho, p.zip, 32768, 10ms);
            lista[p.nome] = { { "url", m_servidor.url(caminho) }, { "arquivo", p.arquivo }, { "sha256", sha256_de(p.zip) } };
        }
        m_servidor.corpo("/manifest.json", Json { { "versao", std::to_string(indice + 1) }, { "pacotes", lista } }.dump());
        m_atual = indice;
    }

    // The record after a complete installation of the current release over
    // the starting one: the entry left by an older launcher first, every
    // package in installation order after it.
    std::string registro_esperado() const
    {
        Json registro = { { "antigo", ANTIGO } };
        for (const auto& p : m_lancamentos[m_atual])
            registro[p.nome] = sha256_de(p.zip);
        return escrever_json(registro);
    }

    std::optional<std::string> registro() const
    {
        std::error_code erro;
        if (!fs::is_regular_file(m_launcher / "instalado.json", erro))
            return std::nullopt;
        return teste::ler_arquivo(m_launcher / "instalado.json");
    }

    void comecar_do_zero()
    {
        fs::remove_all(m_instalacao);
        teste::escrever_arquivo(m_launcher / "instalado.json", escrever_json({ { "antigo", ANTIGO } }));
    }

    // The installed launcher, offscreen.
    std::unique_ptr<teste::LauncherFilho> iniciar()
    {
        auto processo = std::make_unique<teste::LauncherFilho>(m_launcher / "VelmoriaLauncher", m_servidor.url("/manifest.json"),
            m_fora, std::vector<std::string> { "SDL_VIDEODRIVER=offscreen" });
        EXPECT_TRUE(processo->iniciou());
        return processo;
    }

    // What the kill interrupted, judged from what it left in _baixando.
    std::string fase_deixada() const
    {
        bool temporario = false, parcial = false, zip = false;
        std::error_code erro;
        for (auto it = fs::directory_iterator(m_instalacao / "_baixando", erro); !erro && it != fs::directory_iterator(); ++it) {
            const auto nome = it->path().filename().string();
            temporario = temporario || nome.starts_with(plataforma::PREFIXO_TEMPORARIO);
            parcial = parcial || it->path().extension() == ".parcial";
            zip = zip || it->path().extension() == ".zip";
        }
        // The archive is deleted before the record is rewritten.
        if (temporario)
            return zip ? "extracao" : "regravacao do registro";
        if (parcial)
            return "download";
        return zip ? "resumo ou extracao" : "entre passos";
    }

    // Exactly what an installation that was never interrupted leaves: every file
    // of the current release with its content and nothing else, no temporary
    // file anywhere. _baixando may stand empty (a kill after the last record,
    // then a run with nothing pending, which leaves it alone).
    void conferir_pasta_limpa() const
    {
        std::map<std::string, std::string> esperada;
        for (const auto& p : m_lancamentos[m_atual])
            for (const auto& [nome, conteudo] : p.membros)
                esperada[nome] = conteudo;
        std::size_t encontrados = 0;
        for (auto it = fs::recursive_directory_iterator(m_instalacao); it != fs::recursive_directory_iterator(); ++it) {
            const auto relativo = it->path().lexically_relative(m_instalacao).generic_string();
            if (relativo == "_baixando") {
                EXPECT_TRUE(fs::is_empty(it->path())) << "_baixando nao ficou vazia";
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_directory())
                continue;
            const auto e = esperada.find(relativo);
            if (e == esperada.end()) {
                ADD_FAILURE() << relativo << " nao e da versao instalada";
                continue;
            }
            ++encontrados;
            if (it->file_size() != e->second.size() || teste::ler_arquivo(it->path()) != e->second)
                ADD_FAILURE() << relativo << " com conteudo errado";
        }
        EXPECT_EQ(encontrados, esperada.size()) << "arquivos faltando";
        for (const auto& entrada : fs::directory_iterator(m_launcher)) {
            const auto nome = entrada.path().filename().string();
            EXPECT_TRUE(nome == "Velmoria" || nome == "instalado.json" || nome == "assets" || nome == "VelmoriaLauncher") << nome;
        }
    }

    teste::PastaTemporaria m_pasta { "queda" };
    fs::path m_launcher = m_pasta / "launcher";
    fs::path m_instalacao = m_launcher / "Velmoria";
    fs::path m_fora = m_pasta / "fora";
    teste::ServidorHttp m_servidor;
    std::vector<std::vector<Pacote>> m_lancamentos;
    std::size_t m_atual = 0;
};

TEST_F(Queda, MortoEmQualquerInstanteORegistroEAArvoreConvergem)
{
    const unsigned semente = numero_do_ambiente("VELMORIA_SEMENTE", 20261220);
    const unsigned quedas = numero_do_ambiente("VELMORIA_QUEDAS", 100);

    // How long one whole installation takes, from the start of the process to
    // the last package recorded.
    comecar_do_zero();
    publicar(0);
    const auto inicio = Relogio::now();
    auto processo = iniciar();
    while (registro() != registro_esperado() && !processo->terminou() && Relogio::now() - inicio < 60s)
        std::this_thread::sleep_for(2ms);
    const auto duracao = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - inicio);
    ASSERT_EQ(registro(), registro_esperado()) << "a instalacao de referencia nao terminou";
    ASSERT_EQ(processo->esperar_fim(60s), 0);

    std::mt19937 gerador(semente);
    std::uniform_real_distribution<double> sorteio(0.0, 1.0);
    std::map<std::string, int> fases;
    for (unsigned i = 0; i < quedas && !HasFailure(); ++i) {
        // Every other kill updates the installed game to the other release;
        // every fifth starts from no game at all.
        if (i % 5 == 4)
            comecar_do_zero();
        publicar(1 - m_atual);
        // Stratified over the installation: one instant in each hundredth.
        const auto instante = std::chrono::microseconds(
            static_cast<long long>((i + sorteio(gerador)) / quedas * static_cast<double>(duracao.count()) * 1000.0));
        SCOPED_TRACE("queda " + std::to_string(i) + " aos " + std::to_string(instante.count() / 1000) + " ms (semente "
            + std::to_string(semente) + ")");

        processo = iniciar();
        std::this_thread::sleep_for(instante);
        processo->matar();
        ++fases[fase_deixada()];

        processo = iniciar();
        ASSERT_EQ(processo->esperar_fim(120s), 0) << "a execucao seguinte nao chegou ao fim";
        EXPECT_EQ(registro(), registro_esperado());
        conferir_pasta_limpa();
    }

    std::cout << "instalacao de referencia: " << duracao.count() << " ms; quedas por fase deixada:";
    for (const auto& [fase, n] : fases)
        std::cout << " " << fase << "=" << n;
    std::cout << "\n";
}

}
}
