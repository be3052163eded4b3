#pragma once

#include "support/pasta_temporaria.h"
#include "support/publicacao.h"
#include "support/servidor_bruto.h"
#include "support/servidor_http.h"
#include "update/estado.h"
#include "update/json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What the fault campaign shares: a launcher folder inside a folder of its own
// (so anything written beside it shows), an old and a new release of three
// packages on a local server, and the model of what a run must leave on disk
// when a fault strikes one step of it.
namespace velmoria::teste {

// Every regular file under a folder: its path relative to the folder, with '/',
// and its content.
using Arvore = std::map<std::string, std::string>;

struct PacoteDeTeste {
    std::string nome;
    std::string arquivo;
    std::vector<Membro> membros;
    // The archive, built once: ZIP files carry the time they were made, and a
    // package must keep one digest for the whole test.
    std::string zip = zip_de(membros);
};

// Packages in the order the run installs them (ascending name): arte, codigo
// (which brings Velmoria.exe, as its last member), musica.
using Lancamento = std::vector<PacoteDeTeste>;

// The release installed before the run when the game is installed.
Lancamento lancamento_antigo();
// The release the run installs: every package changed, each with a folder
// "<name>/v2" that the old one lacks, members of 30 KB and more.
Lancamento lancamento_novo();
// The files a package's archive puts into the install folder.
Arvore arvore_de(const PacoteDeTeste& pacote);

enum class Cenario { sem_jogo, com_jogo };
enum class Passo { consulta, download, resumo, extracao, remocao, registro, limpeza };
const char* nome_do_passo(Passo passo);

// Where a fault struck, and what it leaves besides the run's own doing.
struct Golpe {
    Passo passo = Passo::consulta;
    // The package whose step was struck (package steps).
    std::size_t pacote = 0;
    // The fault's archive still installs (members that must be tamed): the run
    // ends well and records that archive's digest.
    bool benigno = false;
    std::string sha256_benigno;
    // What that archive adds to the install folder.
    Arvore extras;
    // Entries of the install folder the fault put there, relative paths; left
    // out of the comparison until repaired.
    std::vector<std::string> obstaculos;
    // The struck package's step fails before any request: progresso is never
    // set to 0.0 for it.
    bool sem_pedido = false;
    // An entry the fault put in _baixando, which the clean-up cannot delete.
    bool obstaculo_em_baixando = false;
    // A folder stands where the record file belongs.
    bool registro_e_pasta = false;
    // Entries the fault itself put in the launcher folder.
    std::set<std::string> na_base;
};

// The state before the run that a fault strikes.
struct Antes {
    bool instalacao_existia = false;
    Arvore arvore;
    std::optional<std::string> registro;
    std::set<std::string> em_baixando;
};

class Campanha : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Serves bytes at caminho on the main server; the package's manifest entry.
    Json servir(const PacoteDeTeste& pacote, const std::string& bytes, const std::string& caminho);
    // Publishes the release: every archive at /<tag>/<arquivo>, the manifest at
    // /manifest.json; trocas replaces the entries of the packages it names.
    void publicar(const Lancamento& lancamento, const std::string& tag, const std::map<std::string, Json>& trocas = {});
    // The new release's good archive of a package, and its digest.
    const std::string& zip_novo(std::size_t pacote) const { return novo.at(pacote).zip; }
    std::string sha256_novo(std::size_t pacote) const { return sha256_de(zip_novo(pacote)); }

    // The starting state of the scenario: nothing at all, or the old release
    // installed by a run (whose record already names a package that no release
    // lists any more) and a leftover of an interrupted download in _baixando.
    void preparar(Cenario cenario);
    Antes fotografar() const;
    Fim rodar();

    // The install folder's files, _baixando and the golpe's obstacles left out.
    Arvore arvore(const std::vector<std::string>& sem = {}) const;
    std::optional<std::string> registro() const;
    std::set<std::string> em_baixando() const;

    // The checks of a faulty run against the state before it.
    void conferir_golpe(const Fim& fim, Cenario cenario, const Golpe& golpe, const Antes& antes) const;
    // Publishes the good new release, runs again, and checks that the run
    // converged: the exact record and tree, no _baixando, nothing outside.
    void conferir_convergencia(Cenario cenario, const Golpe& golpe, const Antes& antes);
    // Only the launcher folder in the root, and only the install folder and the
    // record in the launcher folder (and what the golpe itself leaves there).
    void conferir_nada_fora(const Golpe& golpe = {}) const;

    // A raw server owned by the test, for replies no real server sends.
    std::string url_bruta(Roteiro roteiro, const std::string& caminho);

    PastaTemporaria raiz { "falhas" };
    std::filesystem::path base = raiz / "launcher";
    std::filesystem::path instalacao = base / "Velmoria";
    std::filesystem::path jogo = instalacao / "Velmoria.exe";
    std::filesystem::path baixando = instalacao / "_baixando";
    ServidorHttp servidor;
    // A test may change a package of the new release before publishing it.
    Lancamento novo = lancamento_novo();
    const Lancamento antigo = lancamento_antigo();
    std::chrono::milliseconds prazo { 1500 };
    // The settings of every run; the manifest on the main server.
    Configuracao configuracao { servidor.url("/manifest.json"), prazo, prazo };

private:
    std::vector<std::unique_ptr<ServidorBruto>> m_brutos;
    std::string m_idioma;
};

}
