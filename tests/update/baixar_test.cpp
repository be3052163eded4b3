#include "baixar.h"

#include "platform/falhas.h"
#include "support/pasta_temporaria.h"
#include "support/servidor_bruto.h"
#include "support/servidor_http.h"
#include "rede.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace velmoria {
namespace {

TEST(CaminhoParcial, SoAUltimaExtensaoETrocada)
{
    const std::pair<const char*, const char*> casos[] = {
        { "codigo.zip", "codigo.parcial" },
        { "x.y.zip", "x.y.parcial" },
        { "codigo", "codigo.parcial" },
        { ".zip", ".zip.parcial" },
        { "..zip", "..zip.parcial" },
        { "a.", "a.parcial" },
        { "m\xC3\xBAsica.zip", "m\xC3\xBAsica.parcial" },
    };
    const std::filesystem::path pasta = "/tmp/Velmoria/_baixando";
    for (const auto& [nome, parcial] : casos) {
        SCOPED_TRACE(nome);
        EXPECT_EQ(_caminho_parcial(pasta / nome), pasta / parcial);
    }
}

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string bytes_de(std::size_t tamanho)
{
    std::string bytes(tamanho, '\0');
    for (std::size_t i = 0; i < tamanho; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return bytes;
}

// Samples estado.progresso on its own thread, as the drawing loop would, and
// keeps every distinct value seen in order.
class Observador {
public:
    explicit Observador(EstadoLauncher& estado)
        : m_thread([this, &estado] {
            // One more sample after parar, so the last store is always seen.
            for (bool ultima = false; !ultima;) {
                ultima = m_parar.load();
                const double valor = estado.progresso.ler();
                if (m_vistos.empty() || m_vistos.back() != valor)
                    m_vistos.push_back(valor);
                std::this_thread::sleep_for(200us);
            }
        })
    {
    }
    std::vector<double> parar()
    {
        m_parar = true;
        m_thread.join();
        return m_vistos;
    }

private:
    std::atomic<bool> m_parar { false };
    std::vector<double> m_vistos;
    std::thread m_thread;
};

class Download : public ::testing::Test {
protected:
    void SetUp() override { estado.progresso.guardar(0.0); }

    teste::PastaTemporaria pasta;
    fs::path destino = pasta / "codigo.zip";
    fs::path parcial = pasta / "codigo.parcial";
    EstadoLauncher estado;
    const std::chrono::milliseconds prazo = 1500ms;
};

TEST_F(Download, OCorpoTomaONomeFinalEONomeTemporarioSome)
{
    teste::ServidorHttp servidor;
    const auto corpo = bytes_de(700000);
    servidor.corpo("/codigo.zip", corpo);
    teste::escrever_arquivo(parcial, std::string(900000, 'p'));
    teste::escrever_arquivo(destino, "versao antiga");

    _baixar_para(servidor.url("/codigo.zip"), destino, estado, prazo);

    EXPECT_EQ(teste::ler_arquivo(destino), corpo);
    EXPECT_FALSE(fs::exists(parcial));
    EXPECT_EQ(estado.progresso.ler(), 1.0);
    const auto pedidos = servidor.pedidos("/codigo.zip");
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].cabecalho("User-Agent"), "Velmoria-Launcher");
    EXPECT_EQ(pedidos[0].quantos("User-Agent"), 1u);
}

TEST_F(Download, ProgressoSegueOsBlocosSemNuncaSerNegativo)
{
    teste::ServidorHttp servidor;
    const auto corpo = bytes_de(2 * 262144);
    servidor.lento("/codigo.zip", corpo, 262144, 300ms);
    Observador observador(estado);
    _baixar_para(servidor.url("/codigo.zip"), destino, estado, prazo);
    const auto vistos = observador.parar();

    EXPECT_EQ(teste::ler_arquivo(destino), corpo);
    ASSERT_FALSE(vistos.empty());
    EXPECT_EQ(vistos.front(), 0.0);
    EXPECT_EQ(vistos.back(), 1.0);
    // Held for the whole pause after the first of two full blocks.
    EXPECT_NE(std::find(vistos.begin(), vistos.end(), 0.5), vistos.end()) << testing::PrintToString(vistos);
    EXPECT_TRUE(std::is_sorted(vistos.begin(), vistos.end())) << testing::PrintToString(vistos);
}

TEST_F(Download, SemTamanhoAnunciadoOProgressoFicaEmZero)
{
    struct Caso {
        const char* nome;
        std::vector<std::string> cabecalhos;
        std::string corpo;
    };
    const Caso casos[] = {
        { "sem Content-Length", {}, bytes_de(300000) },
        { "Content-Length zero com corpo vazio", { "Content-Length: 0" }, "" },
        // A value that announces no size: the body runs to the connection's end.
        { "Content-Length negativo", { "Content-Length: -5" }, bytes_de(300000) },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        estado.progresso.guardar(0.0);
        teste::ServidorBruto servidor(teste::roteiros::resposta(caso.cabecalhos, caso.corpo));
        _baixar_para(servidor.url("/codigo.zip"), destino, estado, prazo);
        EXPECT_EQ(teste::ler_arquivo(destino), caso.corpo);
        EXPECT_EQ(estado.progresso.ler(), 0.0);
        EXPECT_FALSE(fs::exists(parcial));
    }
}

TEST_F(Download, CadaEsperaTemPrazoMasNaoATransferenciaInteira)
{
    // Eleven pieces 200 ms apart: longer than the time-out in all, never in one wait.
    teste::ServidorHttp servidor;
    const auto corpo = bytes_de(11 * 1000);
    servidor.lento("/lento.zip", corpo, 1000, 200ms);
    _baixar_para(servidor.url("/lento.zip"), destino, estado, prazo);
    EXPECT_EQ(teste::ler_arquivo(destino), corpo);
}

TEST_F(Download, FalhaAntesDoCorpoNaoTocaNemNoTemporarioNemNoFinal)
{
    teste::ServidorHttp servidor;
    servidor.status("/nao.zip", 404, "nada aqui");
    teste::ServidorBruto mudo(teste::roteiros::silencio(5s));
    teste::escrever_arquivo(parcial, "sobra de antes");
    teste::escrever_arquivo(destino, "final de antes");

    EXPECT_THROW(_baixar_para(servidor.url("/nao.zip"), destino, estado, prazo), FalhaStatusHttp);
    EXPECT_THROW(_baixar_para(mudo.url("/codigo.zip"), destino, estado, prazo), FalhaRede);

    EXPECT_EQ(teste::ler_arquivo(parcial), "sobra de antes");
    EXPECT_EQ(teste::ler_arquivo(destino), "final de antes");
    EXPECT_EQ(estado.progresso.ler(), 0.0);
}

TEST_F(Download, FalhaNoMeioDoCorpoDeixaOQueChegouSoNoTemporario)
{
    struct Caso {
        const char* nome;
        teste::Roteiro roteiro;
    };
    const Caso casos[] = {
        { "conexao reiniciada", teste::roteiros::reinicio_no_corpo(400000, 300000) },
        { "silencio mais longo que o prazo", teste::roteiros::pausa_no_corpo(400000, 300000, 5s) },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        fs::remove(parcial);
        teste::ServidorBruto servidor(caso.roteiro);
        EXPECT_THROW(_baixar_para(servidor.url("/codigo.zip"), destino, estado, prazo), FalhaRede);
        EXPECT_FALSE(fs::exists(destino));
        ASSERT_TRUE(fs::exists(parcial));
        EXPECT_LE(fs::file_size(parcial), 300000u);
        const double progresso = estado.progresso.ler();
        EXPECT_GE(progresso, 0.0);
        EXPECT_LE(progresso, 0.75);
    }
}

TEST_F(Download, UmaPastaNoNomeFinalEFalhaDeArquivoComOTemporarioCompleto)
{
    teste::ServidorHttp servidor;
    servidor.corpo("/codigo.zip", "conteudo");
    fs::create_directory(destino);
    EXPECT_THROW(_baixar_para(servidor.url("/codigo.zip"), destino, estado, prazo), FalhaArquivo);
    EXPECT_EQ(teste::ler_arquivo(parcial), "conteudo");

    EXPECT_THROW(_baixar_para(servidor.url("/codigo.zip"), pasta / "sem pasta" / "codigo.zip", estado, prazo), FalhaArquivo);
}

}
}
