#include "update/json.h"

#include "platform/falhas.h"

#include <gtest/gtest.h>

#include <string>

namespace velmoria {
namespace {

std::string aninhado(std::size_t niveis, std::string_view miolo = "")
{
    return std::string(niveis, '[') + std::string(miolo) + std::string(niveis, ']');
}

TEST(LeituraJson, AceitaUmValorComBrancosJsonEmVolta)
{
    struct Caso {
        std::string texto;
        std::string esperado;
    };
    const Caso casos[] = {
        { " \t\r\n{\"a\": 1}\n", R"({"a":1})" },
        { "[1,2]", "[1,2]" },
        { "\"so um texto\"", "\"so um texto\"" },
        { "null", "null" },
        { "-0.5e2", "-50.0" },
        // A repeated key keeps its first place and takes its last value.
        { R"({"b":1,"a":2,"b":3})", R"({"b":3,"a":2})" },
        { R"({"p":{"x":1,"x":{"y":2}}})", R"({"p":{"x":{"y":2}}})" },
        // Brackets inside texts are not nesting.
        { "[\"" + std::string(2000, '[') + "\"]", "[\"" + std::string(2000, '[') + "\"]" },
        { aninhado(PROFUNDIDADE_MAXIMA_JSON), aninhado(PROFUNDIDADE_MAXIMA_JSON) },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto.substr(0, 60));
        EXPECT_EQ(ler_json(caso.texto).dump(), caso.esperado);
    }
}

TEST(LeituraJson, RecusaComoFalhaDeSintaxe)
{
    const std::string casos[] = {
        "",
        " \n",
        "\xEF\xBB\xBF{\"a\":1}",
        "\xEF\xBB\xBF",
        "{} {}",
        "[1] x",
        "{\"a\":1,}",
        "// nota\n{}",
        "\f{}",
        "\xC2\xA0{}",
        "1e400",
        "[-1e400]",
        "\"\\ud800\"",
        "{\"a\" 1}",
        aninhado(PROFUNDIDADE_MAXIMA_JSON + 1),
        "{\"a\":" + aninhado(PROFUNDIDADE_MAXIMA_JSON) + "}",
        aninhado(100000),
    };
    for (const auto& texto : casos) {
        SCOPED_TRACE(testing::PrintToString(texto.substr(0, 40)));
        EXPECT_THROW(ler_json(texto), FalhaJson);
    }
}

TEST(LeituraJson, BytesQueNaoSaoUtf8SaoFalhaDeDecodificacaoMesmoForaDeTextos)
{
    const std::string casos[] = {
        "{\"a\":\"\xC3\"}",
        "\x80",
        std::string("\xFF\xFE{\0}\0", 6),
        "[\"\xC0\xAF\"]",
        "[\"\xED\xA0\x80\"]",
        "[\"\xF4\x90\x80\x80\"]",
        // Decoding comes first: a text that is also bad JSON is still this kind.
        "\xEF\xBB\xBF{\xFF",
    };
    for (const auto& texto : casos) {
        SCOPED_TRACE(testing::PrintToString(texto));
        EXPECT_THROW(ler_json(texto), FalhaDecodificacao);
    }
}

TEST(LeituraJson, OTextoDaFalhaEUmaLinhaSemOPrefixoDaBiblioteca)
{
    try {
        ler_json("{\"a\":");
        FAIL();
    } catch (const FalhaJson& e) {
        const std::string texto = e.what();
        EXPECT_EQ(texto.find('\n'), std::string::npos);
        EXPECT_EQ(texto.find("[json.exception"), std::string::npos);
        EXPECT_TRUE(texto.starts_with("JSON invalido: ")) << texto;
    }
}

TEST(EscritaJson, FormaDeUmaLinhaEmAsciiComOsEscapesExatos)
{
    struct Caso {
        Json valor;
        std::string esperado;
    };
    const Caso casos[] = {
        { Json::object(), "{}" },
        { ler_json(R"({"zeta":"1","alpha":"2","m":"3"})"), R"({"zeta": "1", "alpha": "2", "m": "3"})" },
        { Json("\"\\\b\f\n\r\t/ ~"), R"("\"\\\b\f\n\r\t/ ~")" },
        { Json(std::string("\x01\x1F\x7F", 3)), R"("\u0001\u001f\u007f")" },
        { Json(std::string("\0", 1)), R"("\u0000")" },
        { Json("a\xC3\xA7\xC3\xA3o"), R"("a\u00e7\u00e3o")" },
        { Json("\xEF\xBB\xBF\xE2\x82\xAC"), R"("\ufeff\u20ac")" },
        { Json("\xF0\x9F\x98\x80"), R"("\ud83d\ude00")" },
        { Json("\xF4\x8F\xBF\xBF"), R"("\udbff\udfff")" },
        { Json::object({ { "c\xC3\xB3" "digo", "x" } }), R"({"c\u00f3digo": "x"})" },
        { ler_json(R"({"n":1,"f":2.5,"g":1.0,"e":1e300,"neg":-7,"u":18446744073709551615,"t":true,"x":false,"z":null})"),
            R"({"n": 1, "f": 2.5, "g": 1.0, "e": 1e+300, "neg": -7, "u": 18446744073709551615, "t": true, "x": false, "z": null})" },
        { ler_json(R"({"a":[1,"x",{},[]],"o":{"k":[null],"j":{"i":0}}})"),
            R"({"a": [1, "x", {}, []], "o": {"k": [null], "j": {"i": 0}}})" },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.esperado);
        const auto texto = escrever_json(caso.valor);
        EXPECT_EQ(texto, caso.esperado);
        // What is written reads back as the same value.
        EXPECT_EQ(ler_json(texto), caso.valor);
    }
}

TEST(EscritaJson, TextoQueNaoEUtf8EFalhaDeDecodificacao)
{
    EXPECT_THROW(escrever_json(Json::object({ { "a", std::string("\xC3") } })), FalhaDecodificacao);
}

TEST(JsonVazio, SoNuloFalsoZeroEVaziosContam)
{
    const std::pair<const char*, bool> casos[] = {
        { "null", true }, { "false", true }, { "0", true }, { "0.0", true }, { "-0.0", true },
        { "\"\"", true }, { "[]", true }, { "{}", true },
        { "true", false }, { "1", false }, { "-1", false }, { "0.5", false }, { "\" \"", false },
        { "\"0\"", false }, { "\"false\"", false }, { "[0]", false }, { "{\"a\":null}", false },
    };
    for (const auto& [texto, vazio] : casos) {
        SCOPED_TRACE(texto);
        EXPECT_EQ(json_vazio(ler_json(texto)), vazio);
    }
}

}
}
