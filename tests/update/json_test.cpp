#include "update/json.h"

#include "platform/falhas.h"
#include "platform/utf8.h"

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
        { R"(["\"\\\/\b\f\n\r\t", "\u00e7\u20AC\ud83d\ude00\u0000"])",
            "[\"\\\"\\\\/\\b\\f\\n\\r\\t\",\"\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80\\u0000\"]" },
        // A repeated key keeps its first place and takes its last value.
        { R"({"b":1,"a":2,"b":3})", R"({"b":3,"a":2})" },
        { R"({"p":{"x":1,"x":{"y":2}}})", R"({"p":{"x":{"y":2}}})" },
        { R"({"x":{"a":[1,{"b":2}]},"x":5})", R"({"x":5})" },
        // Brackets inside texts are not nesting.
        { "[\"" + std::string(2000, '[') + "\"]", "[\"" + std::string(2000, '[') + "\"]" },
        { aninhado(PROFUNDIDADE_MAXIMA_JSON), aninhado(PROFUNDIDADE_MAXIMA_JSON) },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto.substr(0, 60));
        EXPECT_EQ(ler_json(caso.texto).dump(), caso.esperado);
    }
}

// Objects of every size, with keys repeated near and far, as the library itself
// reads them: the same members in the same places.
TEST(LeituraJson, ChavesRepetidasComoABibliotecaEmObjetosDeTodoTamanho)
{
    for (const int membros : { 3, 16, 17, 40, 5000 }) {
        SCOPED_TRACE(membros);
        std::string texto = "{";
        for (int i = 0; i < membros; ++i)
            texto += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        for (const int repetida : { 0, membros / 2, membros - 1 })
            texto += "\"k" + std::to_string(repetida) + "\":{\"de novo\":[" + std::to_string(repetida) + "]},";
        texto += "\"novo\":true,\"k0\":\"ultimo\"}";
        const auto lido = ler_json(texto);
        EXPECT_EQ(lido.size(), static_cast<std::size_t>(membros) + 1);
        EXPECT_EQ(lido.dump(), Json::parse(texto).dump());
        EXPECT_EQ(lido.begin().key(), "k0");
        EXPECT_EQ(lido["k0"], "ultimo");
    }
}

// Each number comes back in the text it was read with; the library would turn
// 12345678901234567890123 into 1.2345678901234568e+22 and refuse 1e400.
TEST(LeituraJson, CadaNumeroVoltaComoFoiEscrito)
{
    struct Caso {
        const char* texto;
        bool vazio;
    };
    const Caso casos[] = {
        { "12345678901234567890123", false }, { "-12345678901234567890123", false },
        { "18446744073709551615", false }, { "18446744073709551616", false },
        { "-9223372036854775808", false }, { "-9223372036854775809", false },
        { "0", true }, { "-0", true }, { "-0.0", true }, { "0.000e7", true }, { "0E-5", true },
        { "1e400", false }, { "-1e400", false }, { "1e-400", false },
        { "1.10", false }, { "1E5", false }, { "1e5", false }, { "1e+300", false }, { "1e300", false },
        { "2.5", false }, { "0.1", false }, { "-7", false }, { "3.141592653589793238462643383279", false },
    };
    for (const auto& [texto, vazio] : casos) {
        SCOPED_TRACE(texto);
        const auto valor = ler_json(texto);
        EXPECT_EQ(escrever_json(valor), texto);
        EXPECT_EQ(texto_json(valor), texto);
        EXPECT_EQ(json_vazio(valor), vazio);
        const std::string registro = std::string(R"({"a": ")") + std::string(64, 'f') + R"(", "n": [)" + texto + "]}";
        EXPECT_EQ(escrever_json(ler_json(registro)), registro);
        // The same text reads as an equal value, and never as a string.
        EXPECT_EQ(ler_json(texto), ler_json(texto));
        EXPECT_NE(ler_json(texto), Json(texto));
    }
    EXPECT_TRUE(ler_json("7").is_number_unsigned());
    EXPECT_TRUE(ler_json("-7").is_number_integer());
    EXPECT_TRUE(ler_json("2.5").is_number_float());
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
        std::string("{}\0{}", 5),
        "{\"a\":1,}",
        "// nota\n{}",
        "\f{}",
        "\xC2\xA0{}",
        "[1e]",
        "[1.]",
        "[.5]",
        "[-]",
        "[+1]",
        "[01]",
        "[tru]",
        "[nulo]",
        "[\"\\x\"]",
        "[\"\\u12\"]",
        "[\"\\u12g4\"]",
        "\"\\udc00\"",
        "\"\\ud800\\u0041\"",
        "\"a\tb\"",
        "\"sem fim",
        "\"sem fim\\",
        "[1,]",
        "[1 2]",
        "{\"a\":1 \"b\":2}",
        "{1:2}",
        "{\"a\"}",
        "[",
        "{",
        "]",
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

// A failure text reaches the screen: one short line, whatever the document
// holds where it goes wrong.
TEST(LeituraJson, OTextoDaFalhaEUmaLinhaCurta)
{
    const std::string mega(1 << 20, 'a');
    std::string acentos;
    for (int i = 0; i < 200000; ++i)
        acentos += "\xC3\xA7";
    const std::string casos[] = {
        "{\"a\":",
        "\"" + mega,
        "\"" + acentos,
        "[\"" + acentos + "\" " + acentos + "]",
        "[1, " + mega + "]",
        "[1]" + mega,
        "{\"a\": 1,\n\n" + mega + "\n}",
        "[\"linha\nquebrada\"]",
        "[" + std::string(PROFUNDIDADE_MAXIMA_JSON + 1, '[') + mega,
    };
    for (const auto& documento : casos) {
        SCOPED_TRACE(testing::PrintToString(documento.substr(0, 40)));
        try {
            ler_json(documento);
            ADD_FAILURE() << "lido sem falha";
        } catch (const FalhaJson& e) {
            const std::string texto = e.what();
            EXPECT_TRUE(texto.starts_with("JSON invalido: ")) << texto;
            EXPECT_LE(texto.size(), 200u) << texto;
            EXPECT_TRUE(utf8_valido(texto)) << texto;
            for (const char c : texto)
                EXPECT_GE(static_cast<unsigned char>(c), 0x20) << texto;
        }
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
            R"({"n": 1, "f": 2.5, "g": 1.0, "e": 1e300, "neg": -7, "u": 18446744073709551615, "t": true, "x": false, "z": null})" },
        { Json { { "d", 1e300 }, { "i", -3 } }, R"({"d": 1e+300, "i": -3})" },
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
