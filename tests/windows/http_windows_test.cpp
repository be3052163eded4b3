// WinHTTP as the launcher uses it: replies that the portable tests cannot
// judge the same way under Wine, and HTTPS against servers of the host with a
// test CA that only the Wine prefix trusts.
#include "platform/falhas.h"
#include "platform/http.h"
#include "texto_windows.h"
#include "platform/utf8.h"
#include "processo_teste.h"
#include "support/servidor_bruto.h"

#include <gtest/gtest.h>

#include <chrono>

namespace velmoria {
namespace {

using namespace std::chrono_literals;
using plataforma::CabecalhoResposta;
using plataforma::PedidoHttp;

std::string baixar(const std::string& url, std::chrono::milliseconds prazo = 5s)
{
    std::string corpo;
    plataforma::http_get(PedidoHttp { url, "Velmoria-Launcher", prazo, 65536 }, [](const CabecalhoResposta&) {},
        [&](std::span<const char> bloco) { corpo.append(bloco.data(), bloco.size()); });
    return corpo;
}

enum class Tipo { rede, malformada, nenhuma };

Tipo falha_de(const std::string& url)
{
    try {
        baixar(url);
        return Tipo::nenhuma;
    } catch (const FalhaRespostaMalformada& f) {
        EXPECT_EQ(std::string(f.what()).find_first_of("\r\n"), std::string::npos);
        return Tipo::malformada;
    } catch (const FalhaRede& f) {
        EXPECT_EQ(std::string(f.what()).find_first_of("\r\n"), std::string::npos);
        return Tipo::rede;
    }
}

TEST(RespostasQuebradasNoWindows, SaoFalhasDeRedeOuMalformadas)
{
    const struct {
        const char* nome;
        teste::Roteiro roteiro;
        Tipo tipo;
    } casos[] = {
        { "status malformado", teste::roteiros::status_malformado(), Tipo::malformada },
        { "corpo curto", teste::roteiros::corpo_curto(1000, 10), Tipo::malformada },
        { "reinicio no corpo", teste::roteiros::reinicio_no_corpo(100000, 5000), Tipo::rede },
        { "fechada sem resposta", teste::Roteiro().fechar(), Tipo::rede },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        teste::ServidorBruto servidor(caso.roteiro);
        EXPECT_EQ(falha_de(servidor.url()), caso.tipo);
    }
}

TEST(RespostasQuebradasNoWindows, OQueOWinHttpDoWineDeixaPassar)
{
    // Windows refuses these (WinHTTP's 64 KiB header limit, its chunked
    // decoder); Wine hands over what it got as if it were whole.
    const struct {
        const char* nome;
        teste::Roteiro roteiro;
    } casos[] = {
        { "pedacos quebrados", teste::roteiros::pedacos_quebrados() },
        { "pedacos interrompidos", teste::roteiros::pedacos_interrompidos() },
        { "cabecalho longo", teste::roteiros::cabecalho_longo(300000) },
        { "cabecalho de 70 KiB", teste::roteiros::cabecalho_longo(70000) },
    };
    std::string passaram;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        teste::ServidorBruto servidor(caso.roteiro);
        const auto tipo = falha_de(servidor.url());
        if (tipo == Tipo::nenhuma && teste::sob_wine())
            passaram += std::string(passaram.empty() ? "" : ", ") + caso.nome;
        else
            EXPECT_EQ(tipo, Tipo::malformada);
    }
    if (!passaram.empty())
        GTEST_SKIP() << "known Wine gap: Wine's WinHTTP accepts these broken replies without a failure: " << passaram
                     << " (only a real Windows confirms that they fail)";
}

TEST(RespostasQuebradasNoWindows, ContentLengthVazioOuMenosZeroChegaInteiro)
{
    // These announce no size, so the body runs to the connection's end; Wine's
    // WinHTTP reads both as 0 and ends the body at once.
    std::string vazios;
    for (const char* linha : { "Content-Length: ", "Content-Length: -0" }) {
        SCOPED_TRACE(linha);
        teste::ServidorBruto servidor(teste::roteiros::resposta({ linha }, "abcde"));
        const auto corpo = baixar(servidor.url());
        if (corpo.empty() && teste::sob_wine())
            vazios += std::string(vazios.empty() ? "" : ", ") + "\"" + linha + "\"";
        else
            EXPECT_EQ(corpo, "abcde");
    }
    if (!vazios.empty())
        GTEST_SKIP() << "known Wine gap: Wine's WinHTTP ends the body at once for " << vazios
                     << " (only a real Windows shows the whole body)";
}

TEST(DescricaoDoSistema, TextoDoProprioWindowsNumaLinhaComOCodigo)
{
    const auto texto = plataforma::descricao_erro(ERROR_ACCESS_DENIED);
    EXPECT_GT(texto.size(), std::string(" (5)").size()) << texto;
    EXPECT_TRUE(texto.ends_with(" (5)")) << texto;
    EXPECT_EQ(texto.find_first_of("\r\n"), std::string::npos) << texto;
    // A code no table knows still reads as one.
    EXPECT_EQ(plataforma::descricao_erro(0x2FFFFFFF), "erro " + std::to_string(0x2FFFFFFF));
}

TEST(DescricaoDoSistema, ConexaoRecusadaSeLeComoTextoNaoComoCodigo)
{
    // Wine's winhttp.dll has no message table: the portable one gives the text.
    std::string url;
    {
        teste::ServidorBruto fechado(teste::Roteiro().fechar());
        url = fechado.url("/x");
    }
    try {
        baixar(url);
        ADD_FAILURE() << "sem falha";
    } catch (const FalhaRede& f) {
        const std::string texto = f.what();
        EXPECT_FALSE(texto.starts_with("erro ")) << texto;
        EXPECT_TRUE(texto.ends_with(" (12029)")) << texto;
    }
}

class HttpsNoWindows : public ::testing::Test {
protected:
    // Read in the test's body: a failure there fails the test (one in
    // SetUpTestSuite would only read as skipped).
    std::string url(const std::string& servidor, const std::string& caminho)
    {
        if (m_portas.empty())
            m_portas = teste::ler_campos(teste::caminho_do_host(SERVIDORES_HTTPS));
        return "https://localhost:" + m_portas.at(servidor) + caminho;
    }

    teste::Campos m_portas;
};

TEST_F(HttpsNoWindows, CaDeTesteConfiavelSoNoPrefixo)
{
    EXPECT_EQ(baixar(url("confiavel", "/manifest.json")), "seguro");
    EXPECT_EQ(baixar(url("confiavel", "/volta")), "seguro");
    // One User-Agent header, the launcher's own.
    EXPECT_EQ(baixar(url("confiavel", "/eco")), "Velmoria-Launcher");
}

TEST_F(HttpsNoWindows, NomeQueOCertificadoNaoCobreOuCaDesconhecidaSaoRecusados)
{
    for (const auto& servidor : { "outro_nome", "desconhecida" }) {
        SCOPED_TRACE(servidor);
        try {
            baixar(url(servidor, "/manifest.json"));
            ADD_FAILURE() << "sem falha";
        } catch (const FalhaRede& f) {
            EXPECT_EQ(std::string(f.what()).find_first_of("\r\n"), std::string::npos);
        }
    }
}

TEST_F(HttpsNoWindows, ServidorParadoEsgotaOPrazo)
{
    const auto inicio = std::chrono::steady_clock::now();
    try {
        baixar(url("confiavel", "/parado"), 1s);
        ADD_FAILURE() << "sem falha";
    } catch (const FalhaRede& f) {
        EXPECT_STREQ(f.what(), "nenhuma resposta do servidor em 1 s");
    }
    const auto tempo = std::chrono::steady_clock::now() - inicio;
    EXPECT_GE(tempo, 950ms);
    EXPECT_LT(tempo, 4s);
}

}
}
