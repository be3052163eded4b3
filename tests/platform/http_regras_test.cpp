#include "http_regras.h"

#include "platform/falhas.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmoria {
namespace {

    using namespace std::chrono_literals;
    using namespace plataforma;

    TEST(RegrasHttp, ContentLengthAnunciaUmTamanhoNenhumOuEhMalformado)
    {
        const std::pair<std::optional<std::string>, std::optional<std::int64_t>> aceitos[] = {
            {std::nullopt, std::nullopt},
            {"", std::nullopt},
            {" \t", std::nullopt},
            {"0", 0},
            {"123", 123},
            {"+5", 5},
            {" 42\t", 42},
            {"007", 7},
            {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
            // Announce nothing: the body runs to the connection's end.
            {"-5", std::nullopt},
            {"-0", std::nullopt},
            {"9223372036854775808", std::nullopt},
            {"99999999999999999999999", std::nullopt},
        };
        for (const auto& [valor, tamanho] : aceitos) {
            SCOPED_TRACE(valor.value_or("(sem cabecalho)"));
            EXPECT_EQ(tamanho_anunciado(valor), tamanho);
        }
        for (const char* valor : {"12x", "12a", "1.5", "1e3", "abc", "+-5", "--5", "++5", "+", "-", "1 2", "0x10", "-5x"}) {
            SCOPED_TRACE(valor);
            EXPECT_THROW(tamanho_anunciado(std::string(valor)), FalhaRespostaMalformada);
        }
    }

    CabecalhosLidos ler(std::initializer_list<std::string> linhas)
    {
        CabecalhosLidos cabecalhos;
        for (const auto& linha : linhas)
            cabecalhos.linha(linha);
        return cabecalhos;
    }

    TEST(RegrasHttp, CabecalhosAteSessentaEQuatroKiBPorResposta)
    {
        const std::string status = "HTTP/1.1 200 OK\r\n";
        const auto cabecalhos = ler({status, "content-LENGTH:  7 \r\n", "Location: /outro\r\n", "Transfer-Encoding: chunked\r\n"});
        EXPECT_EQ(cabecalhos.content_length(), "7");
        EXPECT_EQ(cabecalhos.location(), "/outro");
        EXPECT_TRUE(cabecalhos.transfer_encoding());

        // One long line or many short ones: the sum counts.
        EXPECT_NO_THROW(ler({status, std::string(LIMITE_CABECALHOS - status.size() - 2, 'x') + "\r\n"}));
        EXPECT_THROW(ler({status, std::string(LIMITE_CABECALHOS - status.size() - 1, 'x') + "\r\n"}), FalhaRespostaMalformada);
        CabecalhosLidos muitos;
        EXPECT_THROW(
            for (int i = 0; i < 4000; ++i) muitos.linha("X-Campo-" + std::to_string(i) + ": valor\r\n"),
            FalhaRespostaMalformada);
    }

    TEST(RegrasHttp, UmaRespostaEhSeguidaEntregueOuFalha)
    {
        const auto com_destino = ler({"HTTP/1.1 302 Found\r\n", "Location: /x\r\n"});
        const auto sem_destino = ler({"HTTP/1.1 302 Found\r\n"});
        for (const long status : {301L, 302L, 303L, 307L, 308L}) {
            SCOPED_TRACE(status);
            EXPECT_EQ(julgar_resposta(status, com_destino, 0), Desfecho::redirecionar);
            EXPECT_EQ(julgar_resposta(status, com_destino, MAX_REDIRECIONAMENTOS - 1), Desfecho::redirecionar);
            EXPECT_THROW(julgar_resposta(status, com_destino, MAX_REDIRECIONAMENTOS), FalhaStatusHttp);
            EXPECT_THROW(julgar_resposta(status, sem_destino, 0), FalhaStatusHttp);
        }
        EXPECT_EQ(MAX_REDIRECIONAMENTOS, 10);
        for (const long status : {200L, 204L, 299L})
            EXPECT_EQ(julgar_resposta(status, com_destino, 0), Desfecho::entregar) << status;
        for (const long status : {300L, 304L, 404L, 500L, 599L}) {
            SCOPED_TRACE(status);
            try {
                julgar_resposta(status, com_destino, 0);
                ADD_FAILURE() << "sem falha";
            } catch (const FalhaStatusHttp& f) {
                EXPECT_EQ(f.status(), status);
                EXPECT_NE(std::string(f.what()).find(std::to_string(status)), std::string::npos) << f.what();
            }
        }
        for (const long status : {0L, 99L, 600L, 999L})
            EXPECT_THROW(julgar_resposta(status, sem_destino, 0), FalhaRespostaMalformada) << status;
        EXPECT_THROW(julgar_resposta(200, ler({"HTTP/1.1 200 OK\r\n", "Content-Length: 12x\r\n"}), 0), FalhaRespostaMalformada);
    }

    TEST(RegrasHttp, OCorpoTerminaNoTamanhoAnunciadoSoSemPedacos)
    {
        EXPECT_EQ(tamanho_do_corpo(200, ler({"Content-Length: 5"})), 5);
        EXPECT_EQ(tamanho_do_corpo(200, ler({"Content-Length: -5"})), std::nullopt);
        EXPECT_EQ(tamanho_do_corpo(200, ler({})), std::nullopt);
        EXPECT_EQ(tamanho_do_corpo(200, ler({"Content-Length: 5", "Transfer-Encoding: chunked"})), std::nullopt);
        EXPECT_EQ(tamanho_do_corpo(204, ler({"Content-Length: 5"})), 0);

        EXPECT_NO_THROW(verificar_corpo_completo(5, 5));
        EXPECT_NO_THROW(verificar_corpo_completo(3, std::nullopt));
        EXPECT_THROW(verificar_corpo_completo(4, 5), FalhaRespostaMalformada);
    }

    TEST(RegrasHttp, RedirecionamentosSoParaHttpEHttpsENuncaDeHttpsParaHttpQuandoRecusado)
    {
        enum class Fim { segue, falha };
        const struct {
            const char* atual;
            const char* destino;
            Rebaixamento rebaixamento;
            Fim fim;
        } casos[] = {
            {"http://a/x", "https://b/y", Rebaixamento::recusado, Fim::segue},
            {"https://a/x", "HTTPS://b/y", Rebaixamento::recusado, Fim::segue},
            {"https://a/x", "/y", Rebaixamento::recusado, Fim::segue},
            {"https://a/x", "//b/y", Rebaixamento::recusado, Fim::segue},
            {"https://a/x", "http://b/y", Rebaixamento::recusado, Fim::falha},
            {"HTTPS://a/x", "Http://b/y", Rebaixamento::recusado, Fim::falha},
            {"https://a/x", "http://b/y", Rebaixamento::permitido, Fim::segue},
            {"http://a/x", "ftp://b/y", Rebaixamento::permitido, Fim::falha},
            {"https://a/x", "file:///etc/passwd", Rebaixamento::permitido, Fim::falha},
        };
        for (const auto& caso : casos) {
            SCOPED_TRACE(std::string(caso.atual) + " -> " + caso.destino);
            if (caso.fim == Fim::segue)
                EXPECT_NO_THROW(verificar_redirecionamento(caso.atual, caso.destino, caso.rebaixamento));
            else
                EXPECT_THROW(verificar_redirecionamento(caso.atual, caso.destino, caso.rebaixamento), FalhaRede);
        }
    }

    TEST(RegrasHttp, EnderecosRecusadosAntesDeQualquerEnvio)
    {
        EXPECT_EQ(esquema_de("HTTPS://x"), "https");
        EXPECT_EQ(esquema_de("/caminho:com:pontos"), "");
        EXPECT_EQ(esquema_de("1http://x"), "");
        EXPECT_NO_THROW(verificar_endereco("http://127.0.0.1:8080/manifest.json"));
        EXPECT_NO_THROW(verificar_endereco("HTTPS://exemplo/x"));
        for (const char* url : {"", "sem-esquema/manifest.json", "http://a/b c", "http://a/\r\nX-Injetado: 1", "http://a/\x7f"}) {
            SCOPED_TRACE(url);
            try {
                verificar_endereco(url);
                ADD_FAILURE() << "sem falha";
            } catch (const FalhaEnderecoInvalido& f) {
                EXPECT_EQ(std::string(f.what()).find_first_of("\r\n"), std::string::npos);
            }
        }
        EXPECT_THROW(verificar_endereco("ftp://127.0.0.1/x"), FalhaRede);
        EXPECT_THROW(verificar_endereco("file:///etc/passwd"), FalhaRede);
    }

    TEST(RegrasHttp, TextosDeUmaLinhaParaOPrazoEOsCodigosComuns)
    {
        EXPECT_EQ(uma_linha("a\r\nb\tc\x7f"), "a  b c ");
        EXPECT_EQ(texto_prazo_esgotado(3s), "nenhuma resposta do servidor em 3 s");
        EXPECT_EQ(texto_prazo_esgotado(1500ms), "nenhuma resposta do servidor em 1500 ms");
        EXPECT_EQ(prazo_em_ms(0ms), 1u);
        EXPECT_EQ(prazo_em_ms(std::chrono::hours(24 * 365)), 0x7FFFFFFFu);
        try {
            Espera(0ms).esgotada();
        } catch (const FalhaRede& f) {
            EXPECT_STREQ(f.what(), "nenhuma resposta do servidor em 0 s");
        }

        // Time-out, cannot connect, name not resolved, connection broken, the
        // secure channel and the certificate checks.
        for (const unsigned long codigo : {12002ul, 12007ul, 12029ul, 12030ul, 12037ul, 12038ul, 12045ul, 12157ul,
                 12169ul, 12175ul}) {
            SCOPED_TRACE(codigo);
            const auto texto = texto_codigo_winhttp(codigo);
            EXPECT_FALSE(texto.empty());
            EXPECT_EQ(texto, uma_linha(texto));
            EXPECT_EQ(texto.find(std::to_string(codigo)), std::string::npos) << "the caller adds the code";
        }
        EXPECT_EQ(texto_codigo_winhttp(12345), "");
        EXPECT_EQ(texto_codigo_winhttp(5), "");
    }

}
}
