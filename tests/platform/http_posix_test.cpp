// HTTPS with the tests' own CA, and broken replies judged as Linux judges them:
// POSIX only. The Windows build's test servers speak plain HTTP, and Wine's
// WinHTTP lets some broken replies through; tests/windows tests both there.
#include "platform/http.h"

#include <gtest/gtest.h>

#include "http_teste.h"
#include "platform/falhas.h"
#include "support/retransmissor.h"
#include "support/servidor_bruto.h"
#include "support/servidor_http.h"

namespace velmoria {
namespace {

    using namespace std::chrono_literals;
    using namespace teste;

    TEST(HttpGet, HttpsComPausasNoAcordoSeguroNaoEsgotaOPrazo)
    {
        // The server's first flight of the handshake stops twice for 2 s (the
        // server itself waits that long for the client's reply).
        teste::CertificadosTeste certificados;
        teste::ServidorHttp servidor(certificados, 10s);
        servidor.corpo("/manifest.json", "seguro");
        teste::Retransmissor lento(servidor.porta(), {5, 60}, 2s);
        teste::ConfiarNaCa confiar(certificados);
        EXPECT_EQ(corpo_ou_falha(lento.url("https", "/manifest.json"), 3s), "seguro");
    }

    TEST(HttpGet, HttpsNuncaRedirecionaOManifestoParaHttp)
    {
        teste::CertificadosTeste certificados;
        teste::ServidorHttp seguro(certificados);
        teste::ServidorHttp aberto;
        aberto.corpo("/manifest.json", "sem protecao");
        seguro.redirecionar("/manifest.json", aberto.url("/manifest.json"), 302);
        seguro.redirecionar("/volta", "/outra", 301);
        seguro.corpo("/outra", "seguro");
        teste::ConfiarNaCa confiar(certificados);

        plataforma::PedidoHttp manifesto {seguro.url("/manifest.json"), AGENTE, 2s, 262144};
        manifesto.rebaixamento = plataforma::Rebaixamento::recusado;
        int cabecalhos = 0;
        try {
            plataforma::http_get(manifesto, [&](const plataforma::CabecalhoResposta&) { ++cabecalhos; }, [](std::span<const char>) {});
            ADD_FAILURE() << "sem falha";
        } catch (const FalhaRede& f) {
            EXPECT_NE(std::string(f.what()).find("http"), std::string::npos) << f.what();
        }
        EXPECT_EQ(cabecalhos, 0);
        EXPECT_TRUE(aberto.pedidos().empty());

        // Within https it follows; a package may go to http.
        manifesto.url = seguro.url("/volta");
        std::string corpo;
        plataforma::http_get(manifesto, [](const plataforma::CabecalhoResposta&) {}, [&](std::span<const char> d) { corpo.append(d.data(), d.size()); });
        EXPECT_EQ(corpo, "seguro");
        EXPECT_EQ(baixar(seguro.url("/manifest.json")).corpo, "sem protecao");
    }

    TEST(HttpGet, RespostasQuebradasSaoFalhasDeRedeOuMalformadas)
    {
        enum class Tipo { rede, malformada };
        struct Caso {
            const char* nome;
            teste::Roteiro roteiro;
            Tipo tipo;
        } casos[] = {
            {"status malformado", teste::roteiros::status_malformado(), Tipo::malformada},
            {"corpo curto", teste::roteiros::corpo_curto(1000, 10), Tipo::malformada},
            {"pedacos quebrados", teste::roteiros::pedacos_quebrados(), Tipo::malformada},
            {"pedacos interrompidos", teste::roteiros::pedacos_interrompidos(), Tipo::malformada},
            {"cabecalho longo", teste::roteiros::cabecalho_longo(300000), Tipo::malformada},
            {"cabecalho de 70 KiB", teste::roteiros::cabecalho_longo(70000), Tipo::malformada},
            {"reinicio no corpo", teste::roteiros::reinicio_no_corpo(100000, 5000), Tipo::rede},
            {"fechada sem resposta", teste::Roteiro().fechar(), Tipo::rede},
        };
        for (const auto& caso : casos) {
            SCOPED_TRACE(caso.nome);
            teste::ServidorBruto servidor(caso.roteiro);
            try {
                baixar(servidor.url());
                ADD_FAILURE() << "sem falha";
            } catch (const FalhaRespostaMalformada& f) {
                EXPECT_EQ(caso.tipo, Tipo::malformada) << f.what();
                EXPECT_EQ(std::string(f.what()).find('\n'), std::string::npos);
            } catch (const FalhaRede& f) {
                EXPECT_EQ(caso.tipo, Tipo::rede) << f.what();
                EXPECT_EQ(std::string(f.what()).find('\n'), std::string::npos);
            }
        }
    }

    TEST(HttpGet, RespostasQuebradasComContentLengthVazioOuMenosZeroChegamInteiras)
    {
        for (const char* linha : {"Content-Length: ", "Content-Length: -0"}) {
            SCOPED_TRACE(linha);
            teste::ServidorBruto servidor(teste::roteiros::resposta({linha}, "abcde"));
            const auto r = baixar(servidor.url());
            EXPECT_EQ(r.cabecalho.tamanho, std::nullopt);
            EXPECT_EQ(r.corpo, "abcde");
        }
    }

    TEST(HttpGet, HttpsVerificaOCertificadoEONome)
    {
        teste::CertificadosTeste certificados;
        teste::ServidorHttp servidor(certificados);
        servidor.corpo("/manifest.json", "seguro");
        servidor.redirecionar("/volta", "/manifest.json");
        {
            teste::ConfiarNaCa confiar(certificados);
            EXPECT_EQ(baixar(servidor.url("/manifest.json")).corpo, "seguro");
            EXPECT_EQ(baixar(servidor.url_localhost("/manifest.json")).corpo, "seguro");
            EXPECT_EQ(baixar(servidor.url("/volta")).corpo, "seguro");
            for (const auto& p : servidor.pedidos())
                espera_um_so_agente(p);
        }
        // The system's trusted set does not know the test CA, nor does another CA.
        EXPECT_THROW(baixar(servidor.url("/manifest.json")), FalhaRede);
        teste::CertificadosTeste outra;
        teste::ConfiarNaCa confiar_na_outra(outra);
        EXPECT_THROW(baixar(servidor.url("/manifest.json")), FalhaRede);
    }

    TEST(HttpGet, HttpsComNomeQueOCertificadoNaoCobreEhRecusado)
    {
        teste::CertificadosTeste certificados("DNS:outro.example");
        teste::ServidorHttp servidor(certificados);
        servidor.corpo("/x", "x");
        teste::ConfiarNaCa confiar(certificados);
        EXPECT_THROW(baixar(servidor.url("/x")), FalhaRede);
        EXPECT_THROW(baixar(servidor.url_localhost("/x")), FalhaRede);
    }

}
}
