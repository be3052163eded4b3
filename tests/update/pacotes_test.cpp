#include "update/pacotes.h"

#include "platform/falhas.h"
#include "platform/utf8.h"
#include "update/falhas_trabalho.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmoria {
namespace {

const std::string SHA_A(64, 'a');

std::vector<std::string> nomes(const Pendentes& pendentes)
{
    std::vector<std::string> r;
    for (const auto& [nome, info] : pendentes)
        r.push_back(nome);
    return r;
}

TEST(PacotesDoManifesto, ValoresVaziosSaoNenhumPacoteEOutrosNaoObjetosFalham)
{
    for (const char* vazio : { "{}", R"({"pacotes":null})", R"({"pacotes":false})", R"({"pacotes":0})",
             R"({"pacotes":""})", R"({"pacotes":[]})", R"({"pacotes":{}})" }) {
        SCOPED_TRACE(vazio);
        EXPECT_EQ(_pacotes(ler_json(vazio)), Json::object());
    }
    for (const char* errado : { R"({"pacotes":"x"})", R"({"pacotes":[1]})", R"({"pacotes":3})",
             R"({"pacotes":true})", "[]", "\"manifesto\"", "null" }) {
        SCOPED_TRACE(errado);
        EXPECT_THROW(_pacotes(ler_json(errado)), FalhaFormato);
    }
    EXPECT_EQ(_pacotes(ler_json(R"({"pacotes":{"a":{"sha256":"x"}}})")).dump(), R"({"a":{"sha256":"x"}})");
}

TEST(Pendentes, EmOrdemDePontoDeCodigoMaiusculasAntes)
{
    const auto pacotes = ler_json(R"({
        "codigo": {"sha256": "1"}, "\u00e9": {"sha256": "1"}, "alpha": {"sha256": "1"},
        "cod": {"sha256": "1"}, "Zeta": {"sha256": "1"}, "\u00c1": {"sha256": "1"}, "_x": {"sha256": "1"}})");
    EXPECT_EQ(nomes(_pendentes(pacotes, Json::object())),
        (std::vector<std::string> { "Zeta", "_x", "alpha", "cod", "codigo", "\xC3\x81", "\xC3\xA9" }));
}

TEST(Pendentes, ComparacaoExataDeValoresJson)
{
    struct Caso {
        const char* registro;
        const char* sha256;
        bool pendente;
    };
    const Caso casos[] = {
        { R"({"p":"abc"})", R"("abc")", false },
        { R"({"p":"abc"})", R"("ABC")", true },
        { R"({"p":"ABC"})", R"("abc")", true },
        { R"({})", R"("abc")", true },
        { R"({"outro":"abc"})", R"("abc")", true },
        // An absent value counts as null: a null sha256 then counts as installed.
        { R"({})", "null", false },
        { R"({"p":null})", "null", false },
        { R"({"p":"abc"})", "null", true },
        { R"({"p":1})", R"("1")", true },
        { R"({"p":["abc"]})", R"("abc")", true },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.registro) + " / " + caso.sha256);
        const auto pacotes = Json::object({ { "p", Json::object({ { "sha256", ler_json(caso.sha256) } }) } });
        EXPECT_EQ(_pendentes(pacotes, ler_json(caso.registro)).size(), caso.pendente ? 1u : 0u);
    }
}

TEST(Pendentes, OPendenteLevaSuaEntradaInteira)
{
    const auto pacotes = ler_json(R"({"b": {"sha256": "2", "url": "u", "arquivo": "b.zip"}, "a": {"sha256": "1"}})");
    const auto pendentes = _pendentes(pacotes, ler_json(R"({"a": "1"})"));
    ASSERT_EQ(pendentes.size(), 1u);
    EXPECT_EQ(pendentes[0].first, "b");
    EXPECT_EQ(pendentes[0].second, pacotes["b"]);
}

TEST(Pendentes, CadaEntradaPrecisaSerObjetoComSha256MesmoSemEstarPendente)
{
    const std::string registro = R"({"a": "1", "b": "2"})";
    for (const char* pacotes : { R"({"a": {"sha256": "1"}, "b": "2"})", R"({"a": {"sha256": "1"}, "b": {"url": "u"}})",
             R"({"a": [], "b": {"sha256": "2"}})" }) {
        SCOPED_TRACE(pacotes);
        EXPECT_THROW(_pendentes(ler_json(pacotes), ler_json(registro)), FalhaFormato);
    }
}

TEST(Pendentes, RegistroQueNaoEObjetoFalhaSoQuandoHaOQueComparar)
{
    for (const char* registro : { "[1, 2]", "\"x\"", "null", "7" }) {
        SCOPED_TRACE(registro);
        EXPECT_TRUE(_pendentes(Json::object(), ler_json(registro)).empty());
        EXPECT_THROW(_pendentes(ler_json(R"({"a": {"sha256": "1"}})"), ler_json(registro)), FalhaFormato);
    }
}

TEST(UrlDoPacote, VaziosSaoAusenciaEOutrosTiposFalham)
{
    for (const char* info : { "{}", R"({"url":null})", R"({"url":false})", R"({"url":0})", R"({"url":""})",
             R"({"url":[]})", R"({"url":{}})" }) {
        SCOPED_TRACE(info);
        EXPECT_EQ(_url_do_pacote(ler_json(info)), std::nullopt);
    }
    EXPECT_EQ(_url_do_pacote(ler_json(R"({"url":"http://127.0.0.1/a.zip"})")), "http://127.0.0.1/a.zip");
    for (const char* info : { R"({"url":5})", R"({"url":true})", R"({"url":["http://x"]})" }) {
        SCOPED_TRACE(info);
        EXPECT_THROW(_url_do_pacote(ler_json(info)), FalhaFormato);
    }
}

TEST(NomeLocal, SoAUltimaParteDoArquivo)
{
    const std::pair<const char*, const char*> casos[] = {
        { "codigo.zip", "codigo.zip" },
        { "pasta/sub/codigo.zip", "codigo.zip" },
        { "/absoluto/codigo.zip", "codigo.zip" },
        { "../../fora.zip", "fora.zip" },
        { "C:\\Jogos\\codigo.zip", "codigo.zip" },
        { "..\\..\\fora.zip", "fora.zip" },
        { "C:codigo.zip", "codigo.zip" },
        { ".zip", ".zip" },
        { "x.y.zip", "x.y.zip" },
        { "m\xC3\xBAsica.zip", "m\xC3\xBAsica.zip" },
    };
    for (const auto& [arquivo, nome] : casos) {
        SCOPED_TRACE(arquivo);
        EXPECT_EQ(_nome_local(Json::object({ { "arquivo", arquivo } })), caminho_utf8(nome));
    }
}

TEST(NomeLocal, ArquivoQueNaoNomeiaArquivoEFalhaDeArquivo)
{
    for (const char* arquivo : { "", ".", "..", "pasta/", "a/..", "b\\.", "C:", "/" }) {
        SCOPED_TRACE(arquivo);
        EXPECT_THROW(_nome_local(Json::object({ { "arquivo", arquivo } })), FalhaArquivo);
    }
    for (const char* info : { "{}", R"({"arquivo":null})", R"({"arquivo":5})", R"({"arquivo":["a.zip"]})" }) {
        SCOPED_TRACE(info);
        EXPECT_THROW(_nome_local(ler_json(info)), FalhaFormato);
    }
}

TEST(ArquivoCitado, TextoInalteradoOuSuaFormaJson)
{
    EXPECT_EQ(_arquivo_citado(ler_json(R"({"arquivo":"../pasta/x.zip"})")), "../pasta/x.zip");
    EXPECT_EQ(_arquivo_citado(ler_json(R"({"arquivo":5})")), "5");
    EXPECT_EQ(_arquivo_citado(ler_json("{}")), "null");
}

}
}
