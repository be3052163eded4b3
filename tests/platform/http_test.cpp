#include "platform/http.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/falhas.h"
#include "support/servidor_bruto.h"
#include "support/servidor_http.h"
#include "http_teste.h"

namespace velmoria {
namespace {

    using namespace std::chrono_literals;
    using plataforma::CabecalhoResposta;
    using plataforma::http_get;
    using plataforma::PedidoHttp;
    using teste::AGENTE;
    using teste::baixar;
    using teste::corpo_ou_falha;
    using teste::espera_um_so_agente;

    template <typename Funcao>
    std::chrono::milliseconds cronometrar(Funcao f)
    {
        const auto inicio = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
    }

    TEST(HttpGet, EntregaOCorpoComESemTamanhoEEmPedacos)
    {
        teste::ServidorHttp servidor;
        const std::string grande = teste::bytes_aleatorios(700000);
        struct Caso {
            const char* caminho;
            std::string corpo;
            teste::Envio envio;
            std::optional<std::string> content_length;
        } casos[] = {
            {"/com", "conteudo", teste::Envio::com_tamanho, "8"},
            {"/vazio", "", teste::Envio::com_tamanho, "0"},
            {"/sem", grande, teste::Envio::sem_tamanho, std::nullopt},
            {"/pedacos", grande, teste::Envio::em_pedacos, std::nullopt},
        };
        for (const auto& caso : casos) {
            SCOPED_TRACE(caso.caminho);
            teste::Resposta resposta;
            resposta.corpo = caso.corpo;
            resposta.envio = caso.envio;
            resposta.pedaco = 65536;
            servidor.rota(caso.caminho, resposta);
            const auto r = baixar(servidor.url(caso.caminho));
            EXPECT_EQ(r.cabecalhos, 1);
            EXPECT_TRUE(r.cabecalho_antes_do_corpo);
            EXPECT_EQ(r.cabecalho.status, 200);
            EXPECT_EQ(r.cabecalho.content_length, caso.content_length);
            EXPECT_TRUE(r.corpo == caso.corpo);
            const auto pedidos = servidor.pedidos(caso.caminho);
            ASSERT_EQ(pedidos.size(), 1u);
            EXPECT_EQ(pedidos[0].metodo, "GET");
            espera_um_so_agente(pedidos[0]);
        }
    }

    TEST(HttpGet, ContentLengthEhOValorCruDaRespostaFinal)
    {
        const struct {
            const char* linha;
            std::string valor;
            std::optional<std::int64_t> tamanho;
        } casos[] = {
            {"Content-Length: 5", "5", 5},
            {"content-length:   5  ", "5", 5},
            {"Content-Length: +5", "+5", 5},
            {"Content-Length: 00005", "00005", 5},
            // No size announced: the whole body, up to the connection's end
            // (an empty value and "-0" in RespostasQuebradas..., which Wine's
            // WinHTTP reads as 0).
            {"Content-Length: -5", "-5", std::nullopt},
            {"Content-Length: 99999999999999999999999", "99999999999999999999999", std::nullopt},
        };
        for (const auto& caso : casos) {
            SCOPED_TRACE(caso.linha);
            teste::ServidorBruto servidor(teste::roteiros::resposta({caso.linha}, "abcde"));
            try {
                const auto r = baixar(servidor.url());
                EXPECT_EQ(r.cabecalho.content_length, caso.valor);
                EXPECT_EQ(r.cabecalho.tamanho, caso.tamanho);
                EXPECT_EQ(r.corpo, "abcde");
            } catch (const Falha& f) {
                ADD_FAILURE() << f.what();
            }
        }

        // Framing that HTTP/1.1 calls invalid is refused rather than guessed at.
        for (const char* linha : {"Content-Length: 12x", "Content-Length: cinco", "Content-Length: 1 2"}) {
            SCOPED_TRACE(linha);
            teste::ServidorBruto servidor(teste::roteiros::resposta({linha}, "abcdefghijklmn"));
            int cabecalhos = 0;
            EXPECT_THROW(http_get(PedidoHttp {servidor.url(), AGENTE, 2s, 262144},
                             [&](const CabecalhoResposta&) { ++cabecalhos; }, [](std::span<const char>) {}),
                FalhaRespostaMalformada);
            EXPECT_EQ(cabecalhos, 0);
        }

        // The announced size ends the body, also on a connection the server keeps open.
        {
            teste::ServidorBruto servidor(teste::Roteiro()
                    .enviar("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef")
                    .pausar(5s));
            std::string corpo;
            const auto tempo = cronometrar([&] { corpo = baixar(servidor.url()).corpo; });
            EXPECT_EQ(corpo, "abc");
            EXPECT_LT(tempo, 3s);
        }

        // The redirection's own Content-Length is not the final response's.
        teste::ServidorHttp servidor;
        teste::Resposta redirecao;
        redirecao.status = 302;
        redirecao.corpo = "movido para outro lugar";
        redirecao.cabecalhos = {{"Location", servidor.url("/final")}};
        servidor.rota("/inicio", redirecao);
        servidor.corpo("/final", "", teste::Envio::sem_tamanho);
        const auto r = baixar(servidor.url("/inicio"));
        EXPECT_EQ(r.cabecalhos, 1);
        EXPECT_EQ(r.cabecalho.content_length, std::nullopt);
        EXPECT_EQ(r.corpo, "");
    }

    TEST(HttpGet, StatusForaDeDuzentosEhFalhaDeStatusSemCabecalhoEntregue)
    {
        teste::ServidorHttp servidor;
        servidor.status("/204", 204);
        servidor.status("/299", 299, "ok");
        const auto vazio = baixar(servidor.url("/204"));
        EXPECT_EQ(vazio.cabecalhos, 1);
        EXPECT_EQ(vazio.cabecalho.status, 204);
        EXPECT_EQ(baixar(servidor.url("/299")).corpo, "ok");

        servidor.status("/404", 404, "nao ha");
        servidor.status("/500", 500, "quebrou");
        servidor.status("/301-sem-destino", 301);
        servidor.status("/304", 304);
        teste::Resposta multipla;
        multipla.status = 300;
        multipla.cabecalhos = {{"Location", servidor.url("/299")}};
        servidor.rota("/300", multipla);
        const std::pair<const char*, long> casos[] = {
            {"/404", 404}, {"/500", 500}, {"/301-sem-destino", 301}, {"/304", 304}, {"/300", 300}, {"/sem-rota", 404}};
        for (const auto& [caminho, status] : casos) {
            SCOPED_TRACE(caminho);
            int cabecalhos = 0, blocos = 0;
            try {
                http_get(PedidoHttp {servidor.url(caminho), AGENTE, 2s, 262144},
                    [&](const CabecalhoResposta&) { ++cabecalhos; }, [&](std::span<const char>) { ++blocos; });
                ADD_FAILURE() << "sem falha";
            } catch (const FalhaStatusHttp& f) {
                EXPECT_EQ(f.status(), status);
                EXPECT_NE(std::string(f.what()).find(std::to_string(status)), std::string::npos) << f.what();
            }
            EXPECT_EQ(cabecalhos, 0);
            EXPECT_EQ(blocos, 0);
        }
    }

    TEST(HttpGet, SegueRedirecionamentosComOMesmoCabecalhoEmCadaPedido)
    {
        teste::ServidorHttp servidor;
        servidor.corpo("/manifest.json", "{}");
        servidor.cadeia_de_redirecionamentos("/dois", 2, "/manifest.json");
        EXPECT_EQ(baixar(servidor.url("/dois")).corpo, "{}");
        const auto pedidos = servidor.pedidos();
        ASSERT_EQ(pedidos.size(), 3u);
        EXPECT_EQ(pedidos[0].caminho, "/dois");
        EXPECT_EQ(pedidos[1].caminho, "/dois/1");
        EXPECT_EQ(pedidos[2].caminho, "/manifest.json");
        for (const auto& p : pedidos)
            espera_um_so_agente(p);

        // Every redirection status, also from one server to another.
        teste::ServidorHttp outro;
        outro.corpo("/pacote.zip", "zip");
        servidor.redirecionar("/r301", "/r302", 301);
        servidor.redirecionar("/r302", "/r303", 302);
        servidor.redirecionar("/r303", "/r307", 303);
        servidor.redirecionar("/r307", "/r308", 307);
        servidor.redirecionar("/r308", outro.url("/pacote.zip"), 308);
        EXPECT_EQ(baixar(servidor.url("/r301")).corpo, "zip");
        for (const auto& p : servidor.pedidos())
            espera_um_so_agente(p);
        ASSERT_EQ(outro.pedidos().size(), 1u);
        espera_um_so_agente(outro.pedidos()[0]);
        EXPECT_EQ(outro.pedidos()[0].metodo, "GET");
    }

    TEST(HttpGet, DezRedirecionamentosPassamEOnzeSaoFalhaDeStatus)
    {
        teste::ServidorHttp servidor;
        servidor.corpo("/fim", "chegou");
        servidor.cadeia_de_redirecionamentos("/dez", 10, "/fim");
        servidor.cadeia_de_redirecionamentos("/onze", 11, "/fim");
        EXPECT_EQ(baixar(servidor.url("/dez")).corpo, "chegou");
        EXPECT_THROW(baixar(servidor.url("/onze")), FalhaStatusHttp);
        EXPECT_EQ(servidor.pedidos("/fim").size(), 1u);
    }

    TEST(HttpGet, SoHttpEHttps)
    {
        teste::ServidorHttp servidor;
        servidor.redirecionar("/ftp", "ftp://127.0.0.1/x", 302);
        servidor.redirecionar("/file", "file:///etc/passwd", 302);
        EXPECT_THROW(baixar(servidor.url("/ftp")), FalhaRede);
        EXPECT_THROW(baixar(servidor.url("/file")), FalhaRede);
        EXPECT_THROW(baixar("ftp://127.0.0.1/x"), FalhaRede);
        EXPECT_THROW(baixar("file:///etc/passwd"), FalhaRede);
        EXPECT_THROW(baixar("http://"), FalhaRede);
        EXPECT_THROW(baixar("sem-esquema/manifest.json"), FalhaEnderecoInvalido);
        EXPECT_THROW(baixar(""), FalhaEnderecoInvalido);
        for (const auto& url : {servidor.url("/a b"), servidor.url("/a\r\nX-Injetado: 1")}) {
            SCOPED_TRACE(url);
            try {
                baixar(url);
                ADD_FAILURE() << "sem falha";
            } catch (const FalhaEnderecoInvalido& f) {
                EXPECT_EQ(std::string(f.what()).find_first_of("\r\n"), std::string::npos);
            }
        }
        EXPECT_TRUE(servidor.pedidos("/a").empty());
    }

    TEST(HttpGet, BlocosNuncaMaioresQueOPedido)
    {
        teste::ServidorHttp servidor;
        const std::string corpo = teste::bytes_aleatorios((1 << 20) + 7);
        servidor.corpo("/grande", corpo);
        servidor.corpo("/grande-pedacos", corpo, teste::Envio::em_pedacos);
        for (const std::size_t bloco : {std::size_t {1000}, std::size_t {4096}, std::size_t {262144}}) {
            for (const char* caminho : {"/grande", "/grande-pedacos"}) {
                SCOPED_TRACE(std::to_string(bloco) + caminho);
                const auto r = baixar(servidor.url(caminho), 2s, bloco);
                EXPECT_TRUE(r.corpo == corpo);
                EXPECT_LE(r.maior_bloco, bloco);
                EXPECT_GE(r.blocos, static_cast<int>(corpo.size() / bloco));
            }
        }
    }

    TEST(HttpGet, EsperaSemDadosFalhaPorVoltaDoPrazo)
    {
        constexpr auto prazo = 500ms;
        const std::pair<const char*, teste::Roteiro> casos[] = {
            {"antes dos cabecalhos", teste::roteiros::silencio(5s)},
            {"no meio do corpo", teste::roteiros::pausa_no_corpo(2000, 1000, 5s)},
        };
        for (const auto& [nome, roteiro] : casos) {
            SCOPED_TRACE(nome);
            teste::ServidorBruto servidor(roteiro);
            const auto tempo = cronometrar([&] { EXPECT_THROW(baixar(servidor.url(), prazo), FalhaRede); });
            EXPECT_GE(tempo, prazo - 50ms);
            EXPECT_LT(tempo, prazo + 2500ms);
        }
    }

    TEST(HttpGet, BytesQueChegamEncerramAEsperaMesmoNoMeioDeUmaLinha)
    {
        // Two pauses of 2 s inside one line: 4 s without a whole line, never
        // 3 s without a byte. The cases run side by side.
        constexpr auto prazo = 3s;
        constexpr auto pausa = 2s;
        const std::pair<const char*, teste::Roteiro> casos[] = {
            {"linha de status", teste::Roteiro()
                    .enviar("HTTP/1.")
                    .pausar(pausa)
                    .enviar("1 20")
                    .pausar(pausa)
                    .enviar("0 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")},
            {"linha de cabecalho", teste::Roteiro()
                    .enviar("HTTP/1.1 200 OK\r\nX-Lento: a")
                    .pausar(pausa)
                    .enviar("b")
                    .pausar(pausa)
                    .enviar("c\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")},
            {"tamanho de um pedaco", teste::Roteiro()
                    .enviar("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n1\r\no\r\n0")
                    .pausar(pausa)
                    .enviar("0")
                    .pausar(pausa)
                    .enviar("1\r\nk\r\n0\r\n\r\n")},
        };
        std::vector<std::unique_ptr<teste::ServidorBruto>> servidores;
        std::vector<std::future<std::string>> corpos;
        for (const auto& [nome, roteiro] : casos) {
            servidores.push_back(std::make_unique<teste::ServidorBruto>(roteiro));
            corpos.push_back(std::async(std::launch::async, corpo_ou_falha, servidores.back()->url(), prazo));
        }
        for (std::size_t i = 0; i < corpos.size(); ++i)
            EXPECT_EQ(corpos[i].get(), "ok") << casos[i].first;
    }

    TEST(HttpGet, CorpoQueGotejaNuncaEsgotaOPrazo)
    {
        teste::ServidorHttp servidor;
        const std::string corpo = "gota a gota, sem parar";
        servidor.lento("/gotas", corpo, 2, 100ms);
        servidor.lento("/gotas-pedacos", corpo, 2, 100ms, teste::Envio::em_pedacos);
        for (const char* caminho : {"/gotas", "/gotas-pedacos"}) {
            SCOPED_TRACE(caminho);
            std::string recebido;
            const auto tempo = cronometrar([&] { recebido = baixar(servidor.url(caminho), 350ms).corpo; });
            EXPECT_EQ(recebido, corpo);
            EXPECT_GT(tempo, 1000ms); // the whole transfer took far longer than the time-out
        }
    }

    struct MinhaFalha {
        std::string texto;
    };

    TEST(HttpGet, FalhaDeUmCallbackChegaIntactaEEncerraATransferencia)
    {
        teste::ServidorHttp servidor;
        // The whole body takes 5 s: ending at the first block takes a fraction of that.
        servidor.lento("/longo", std::string(100000, 'x'), 1000, 50ms);
        int blocos = 0;
        const auto tempo = cronometrar([&] {
            try {
                http_get(PedidoHttp {servidor.url("/longo"), AGENTE, 2s, 262144}, [](const CabecalhoResposta&) {},
                    [&](std::span<const char>) {
                        ++blocos;
                        throw MinhaFalha {"disco cheio"};
                    });
                ADD_FAILURE() << "sem falha";
            } catch (const MinhaFalha& f) {
                EXPECT_EQ(f.texto, "disco cheio");
            }
        });
        EXPECT_EQ(blocos, 1);
        EXPECT_LT(tempo, 2500ms);

        try {
            http_get(PedidoHttp {servidor.url("/longo"), AGENTE, 2s, 262144},
                [](const CabecalhoResposta&) { throw FalhaArquivo("parcial: sem permissao"); },
                [](std::span<const char>) { ADD_FAILURE() << "corpo depois de uma falha"; });
            ADD_FAILURE() << "sem falha";
        } catch (const FalhaArquivo& f) {
            EXPECT_STREQ(f.what(), "parcial: sem permissao");
        }
    }

    TEST(HttpGet, CabecalhosAlemDeSessentaEQuatroKiBSaoMalformados)
    {
        std::vector<std::string> muitos;
        for (int i = 0; i < 2000; ++i)
            muitos.push_back("X-Campo-" + std::to_string(i) + ": " + std::string(30, 'v'));
        {
            // One line that long: RespostasQuebradas...
            teste::ServidorBruto servidor(teste::roteiros::resposta(muitos, "ok"));
            EXPECT_THROW(baixar(servidor.url()), FalhaRespostaMalformada);
        }
        std::vector<std::string> poucos(muitos.begin(), muitos.begin() + 1000);
        teste::ServidorBruto servidor(teste::roteiros::resposta(poucos, "ok"));
        EXPECT_EQ(baixar(servidor.url()).corpo, "ok");
    }

    TEST(HttpGet, CorpoCurtoEntregaOQueChegouAntesDaFalha)
    {
        teste::ServidorBruto servidor(teste::roteiros::corpo_curto(1000, 10));
        std::string corpo;
        EXPECT_THROW(http_get(PedidoHttp {servidor.url(), AGENTE, 2s, 262144}, [](const CabecalhoResposta&) {},
                         [&](std::span<const char> d) { corpo.append(d.data(), d.size()); }),
            FalhaRespostaMalformada);
        EXPECT_EQ(corpo, std::string(10, 'c'));
    }

    TEST(HttpGet, ConexaoRecusadaEhFalhaDeRede)
    {
        std::string url;
        {
            teste::ServidorBruto fechado(teste::Roteiro().fechar());
            url = fechado.url("/x");
        }
        EXPECT_THROW(baixar(url), FalhaRede);
    }

}
}
