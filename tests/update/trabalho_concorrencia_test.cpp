// The update run on its own thread while this one reads the record field by
// field, as the drawing loop does.
#include "update/trabalho.h"

#include "support/publicacao.h"

#include <gtest/gtest.h>

#include <thread>

namespace velmoria {
namespace {

using namespace std::chrono_literals;
using Concorrencia = teste::Publicacao;

struct Leitura {
    std::vector<std::string> mensagens;
    std::vector<double> progressos;
    std::string mensagem_final;
    double progresso_final = 0;
    std::string erro_final;
};

// Reads until terminou is seen, checking on the way that every store was seen
// in the order the run made it.
Leitura ler_como_a_tela(const EstadoLauncher& estado, const std::string& inicial)
{
    Leitura leitura;
    for (;;) {
        const bool terminou = estado.terminou.ler();
        const auto mensagem = estado.mensagem.ler();
        const double progresso = estado.progresso.ler();
        // caminho_jogo is the run's first store: whoever sees a later one sees it.
        if (mensagem != inicial || progresso != -1.0 || terminou) {
            EXPECT_TRUE(estado.caminho_jogo.ler().has_value());
        }
        if (leitura.mensagens.empty() || leitura.mensagens.back() != mensagem)
            leitura.mensagens.push_back(mensagem);
        if (leitura.progressos.empty() || leitura.progressos.back() != progresso)
            leitura.progressos.push_back(progresso);
        if (terminou) {
            leitura.mensagem_final = mensagem;
            leitura.progresso_final = progresso;
            leitura.erro_final = estado.erro.ler();
            return leitura;
        }
        std::this_thread::sleep_for(100us);
    }
}

// Runs the update on its own thread while this one reads; the record as the run
// left it once its thread is over.
std::pair<Leitura, teste::Fim> rodar_lendo(const std::filesystem::path& base, const Configuracao& configuracao)
{
    EstadoLauncher estado;
    const auto inicial = estado.mensagem.ler();
    std::thread execucao([&] { _trabalho(estado, base, configuracao); });
    auto leitura = ler_como_a_tela(estado, inicial);
    execucao.join();
    return { std::move(leitura), teste::fim_de(estado) };
}

const std::string INICIAL = EstadoLauncher().mensagem.ler();

// The texts seen after the record's first one, which the reader may or may not
// catch before the run's first store.
std::vector<std::string> depois_do_inicio(std::vector<std::string> mensagens)
{
    if (!mensagens.empty() && mensagens.front() == INICIAL)
        mensagens.erase(mensagens.begin());
    return mensagens;
}

TEST_F(Concorrencia, QuemVeTerminouVeOFimInteiro)
{
    const auto a = publicar("a.zip", { { "a.txt", std::string(300000, 'a') } });
    const auto codigo = publicar("codigo.zip", { { "Velmoria.exe", "x" } });
    const auto bytes_b = teste::zip_de({ { "b.txt", std::string(200000, 'b') } });
    servidor.lento("/pacotes/b.zip", bytes_b, bytes_b.size() / 4 + 1, 50ms);
    const Json b = { { "url", servidor.url("/pacotes/b.zip") }, { "arquivo", "b.zip" }, { "sha256", teste::sha256_de(bytes_b) } };
    publicar_manifesto({ { "a", a }, { "b", b }, { "codigo", codigo } });

    const auto [leitura, fim] = rodar_lendo(base.caminho(), configuracao);

    EXPECT_EQ(depois_do_inicio(leitura.mensagens), (std::vector<std::string> { "Instalando o jogo...", "Pronto!" }));
    EXPECT_EQ(leitura.mensagem_final, "Pronto!");
    EXPECT_EQ(leitura.progresso_final, 1.0);
    EXPECT_EQ(leitura.erro_final, "");
    // Indeterminate or a fraction: the download never shows a negative fill.
    for (const double p : leitura.progressos)
        EXPECT_TRUE(p == -1.0 || p >= 0.0) << p;
    EXPECT_EQ(leitura.progressos.back(), 1.0);
    EXPECT_EQ(fim.mensagem, "Pronto!");
}

TEST_F(Concorrencia, NasFalhasDePacoteTerminouVemAntesDaLimpezaENadaDepois)
{
    const auto a = publicar("a.zip", { { "a.txt", "a" } });
    servidor.status("/pacotes/b.zip", 404);
    const Json b = { { "url", servidor.url("/pacotes/b.zip") }, { "arquivo", "b.zip" }, { "sha256", std::string(64, 'b') } };
    publicar_manifesto({ { "a", a }, { "b", b } });

    const auto [leitura, fim] = rodar_lendo(base.caminho(), configuracao);

    EXPECT_TRUE(leitura.erro_final.starts_with("Falha ao instalar: ")) << leitura.erro_final;
    EXPECT_EQ(fim.erro, leitura.erro_final);
    EXPECT_EQ(fim.mensagem, leitura.mensagem_final);
    EXPECT_EQ(fim.progresso, leitura.progresso_final);
    EXPECT_FALSE(std::filesystem::exists(baixando));
}

TEST_F(Concorrencia, ComOJogoInstaladoAMensagemDaAtualizacaoLevaAVersao)
{
    teste::escrever_arquivo(jogo, "jogo");
    const auto bytes = teste::zip_de({ { "dados.txt", "novo" } });
    servidor.lento("/pacotes/dados.zip", bytes, bytes.size() / 2 + 1, 100ms);
    const Json dados = { { "url", servidor.url("/pacotes/dados.zip") }, { "arquivo", "dados.zip" }, { "sha256", teste::sha256_de(bytes) } };
    publicar_manifesto({ { "dados", dados } }, " \t2.1 ");

    const auto [leitura, fim] = rodar_lendo(base.caminho(), configuracao);

    EXPECT_EQ(depois_do_inicio(leitura.mensagens), (std::vector<std::string> { "Atualizando para 2.1...", "Pronto!" }));
}

}
}
