// Whatever the launcher folder holds where the run writes, deletes or reads (a
// link to elsewhere, a FIFO), nothing outside the folder changes, nothing waits
// for ever, and the run ends as defined and converges.
#include "update/jogo.h"

#include "support/publicacao.h"
#include "textos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <thread>

namespace velmoria {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every entry under raiz, links not followed: path -> content, "<pasta>", "<link> target" or "<fifo>".
std::map<std::string, std::string> foto(const fs::path& raiz)
{
    std::map<std::string, std::string> tudo;
    for (auto it = fs::recursive_directory_iterator(raiz); it != fs::recursive_directory_iterator(); ++it) {
        const auto nome = it->path().lexically_relative(raiz).generic_string();
        const auto situacao = it->symlink_status();
        if (fs::is_symlink(situacao))
            tudo[nome] = "<link> " + fs::read_symlink(it->path()).string();
        else if (fs::is_directory(situacao))
            tudo[nome] = "<pasta>";
        else if (fs::is_fifo(situacao))
            tudo[nome] = "<fifo>";
        else
            tudo[nome] = teste::ler_arquivo(it->path());
    }
    return tudo;
}

void fifo(const fs::path& caminho)
{
    fs::create_directories(caminho.parent_path());
    ASSERT_EQ(::mkfifo(caminho.c_str(), 0644), 0) << caminho;
}

enum class Fim { pronto, erro_instalar };

struct Caso {
    const char* nome;
    // Puts the strange entry into the launcher folder (base); fora is outside it.
    std::function<void()> preparar;
    // How the first run ends (a run that fails is followed by one that must converge).
    Fim primeiro;
    // Where the game's copy of the settings must then stand as a regular file.
    bool copia_nova;
};

class Entradas : public teste::Publicacao {
protected:
    teste::PastaTemporaria fora { "velmoria-fora" };
    std::vector<fs::path> fifos;

    void SetUp() override
    {
        Publicacao::SetUp();
        teste::escrever_arquivo(fora / "vitima.txt", "de outro dono");
        teste::escrever_arquivo(fora / "pasta" / "dentro.txt", "tambem de outro dono");
        teste::escrever_arquivo(base / "server_config.txt", "ip=127.0.0.1");
        publicar_manifesto({ { "codigo", publicar("codigo.zip", { { "Velmoria.exe", "jogo novo" }, { "dados/a.txt", "a" } }) } });
    }

    // Runs f on a thread of its own; should it wait past a generous bound, every
    // FIFO of the case is opened so that it ends, and the test fails.
    void sem_esperar(const std::function<void()>& f)
    {
        std::packaged_task<void()> tarefa(f);
        auto fim = tarefa.get_future();
        std::thread thread(std::move(tarefa));
        const bool a_tempo = fim.wait_for(60s) == std::future_status::ready;
        if (!a_tempo)
            for (const auto& p : fifos)
                ::close(::open(p.c_str(), O_RDWR | O_NONBLOCK));
        thread.join();
        EXPECT_TRUE(a_tempo) << "esperou por uma FIFO";
        fim.get();
    }

    teste::Fim rodar_sem_esperar()
    {
        teste::Fim fim {};
        sem_esperar([&] { fim = rodar(); });
        return fim;
    }
};

TEST_F(Entradas, NadaForaDaPastaMudaENadaEsperaPorUmaFifo)
{
    const Caso casos[] = {
        { "_baixando e um link para uma pasta de fora",
            [this] {
                fs::create_directories(base / "Velmoria");
                fs::create_directory_symlink(fora / "pasta", base / "Velmoria" / "_baixando");
            },
            Fim::pronto, true },
        { "_baixando guarda links para fora",
            [this] {
                fs::create_directories(base / "Velmoria" / "_baixando");
                fs::create_directory_symlink(fora / "pasta", base / "Velmoria" / "_baixando" / "a-pasta");
                fs::create_symlink(fora / "vitima.txt", base / "Velmoria" / "_baixando" / "o-arquivo");
            },
            Fim::pronto, true },
        { "o .parcial deixado e um link para um arquivo de fora",
            [this] {
                fs::create_directories(base / "Velmoria" / "_baixando");
                fs::create_symlink(fora / "vitima.txt", base / "Velmoria" / "_baixando" / "codigo.parcial");
            },
            Fim::pronto, true },
        { "o .parcial deixado e uma FIFO",
            [this] {
                fifos.push_back(base / "Velmoria" / "_baixando" / "codigo.parcial");
                fifo(fifos.back());
            },
            Fim::erro_instalar, true },
        { "o registro e uma FIFO",
            [this] {
                fifos.push_back(base / "instalado.json");
                fifo(fifos.back());
            },
            Fim::pronto, true },
        { "a copia da configuracao e um link para um arquivo de fora",
            [this] {
                fs::create_directories(base / "Velmoria");
                fs::create_symlink(fora / "vitima.txt", base / "Velmoria" / "server_config.txt");
            },
            Fim::pronto, true },
        { "a copia da configuracao e uma FIFO",
            [this] {
                fifos.push_back(base / "Velmoria" / "server_config.txt");
                fifo(fifos.back());
            },
            Fim::pronto, false },
        { "a configuracao do jogador e uma FIFO",
            [this] {
                fs::remove(base / "server_config.txt");
                fifos.push_back(base / "server_config.txt");
                fifo(fifos.back());
            },
            Fim::pronto, false },
    };
    const auto original = foto(fora.caminho());
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        fs::remove_all(instalacao);
        fs::remove(base / "instalado.json");
        fifos.clear();
        caso.preparar();
        ASSERT_FALSE(HasFatalFailure());

        auto fim = rodar_sem_esperar();
        if (caso.primeiro == Fim::erro_instalar) {
            EXPECT_NE(fim.erro.find(t("erro_instalar", { { "e", "" } })), std::string::npos) << fim.erro;
            fim = rodar_sem_esperar();
        }
        EXPECT_EQ(fim.erro, "");
        EXPECT_EQ(fim.mensagem, t("pronto"));
        EXPECT_EQ(teste::ler_arquivo(jogo), "jogo novo");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(base / "instalado.json")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(baixando))) << "_baixando ficou";

        sem_esperar([&] { _copiar_configuracao(base.caminho(), jogo); });
        const auto copia = instalacao / "server_config.txt";
        if (caso.copia_nova) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copia)));
            EXPECT_EQ(teste::ler_arquivo(copia), "ip=127.0.0.1");
        }
        EXPECT_EQ(foto(fora.caminho()), original) << "algo mudou fora da pasta do launcher";
        fs::remove(base / "server_config.txt");
        teste::escrever_arquivo(base / "server_config.txt", "ip=127.0.0.1");
    }
}

}
}
