#include "update/json.h"

#include "platform/falhas.h"
#include "platform/utf8.h"

#include <cstdint>

namespace velmoria {

namespace {

// The deepest nesting of arrays and objects, counted outside strings. Exact for
// valid JSON; for anything else the parser fails anyway.
bool profundidade_excede(std::string_view texto, std::size_t limite)
{
    std::size_t profundidade = 0;
    bool em_texto = false;
    bool escape = false;
    for (const char c : texto) {
        if (em_texto) {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                em_texto = false;
            continue;
        }
        if (c == '"') {
            em_texto = true;
        } else if (c == '[' || c == '{') {
            if (++profundidade > limite)
                return true;
        } else if ((c == ']' || c == '}') && profundidade > 0) {
            --profundidade;
        }
    }
    return false;
}

// The library's texts begin with "[json.exception.parse_error.101] ", which says
// nothing to a player.
std::string sem_prefixo(std::string_view texto)
{
    if (texto.starts_with('[')) {
        const auto fim = texto.find("] ");
        if (fim != std::string_view::npos)
            texto.remove_prefix(fim + 2);
    }
    return std::string(texto);
}

void escrever_hex4(std::string& saida, std::uint32_t unidade)
{
    static constexpr char digitos[] = "0123456789abcdef";
    saida += "\\u";
    for (int deslocamento = 12; deslocamento >= 0; deslocamento -= 4)
        saida += digitos[(unidade >> deslocamento) & 0xF];
}

void escrever_texto(std::string& saida, const std::string& texto)
{
    // Every text of a parsed document is valid UTF-8 already; one built by code
    // is checked here so the decoding below may trust its lead bytes.
    if (!utf8_valido(texto))
        throw FalhaDecodificacao("texto que nao e UTF-8 valido");
    saida += '"';
    std::size_t i = 0;
    while (i < texto.size()) {
        const auto c = static_cast<unsigned char>(texto[i]);
        const std::size_t extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        std::uint32_t ponto = extra == 0 ? c : c & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k)
            ponto = (ponto << 6) | (static_cast<unsigned char>(texto[i + k]) & 0x3F);
        i += extra + 1;

        switch (ponto) {
        case '"': saida += "\\\""; break;
        case '\\': saida += "\\\\"; break;
        case '\b': saida += "\\b"; break;
        case '\f': saida += "\\f"; break;
        case '\n': saida += "\\n"; break;
        case '\r': saida += "\\r"; break;
        case '\t': saida += "\\t"; break;
        default:
            if (ponto >= 0x20 && ponto <= 0x7E) {
                saida += static_cast<char>(ponto);
            } else if (ponto > 0xFFFF) {
                const std::uint32_t resto = ponto - 0x10000;
                escrever_hex4(saida, 0xD800 + (resto >> 10));
                escrever_hex4(saida, 0xDC00 + (resto & 0x3FF));
            } else {
                escrever_hex4(saida, ponto);
            }
        }
    }
    saida += '"';
}

void escrever_valor(std::string& saida, const Json& valor)
{
    switch (valor.type()) {
    case Json::value_t::object: {
        saida += '{';
        bool primeiro = true;
        for (const auto& [chave, membro] : valor.items()) {
            if (!primeiro)
                saida += ", ";
            primeiro = false;
            escrever_texto(saida, chave);
            saida += ": ";
            escrever_valor(saida, membro);
        }
        saida += '}';
        break;
    }
    case Json::value_t::array: {
        saida += '[';
        bool primeiro = true;
        for (const auto& elemento : valor) {
            if (!primeiro)
                saida += ", ";
            primeiro = false;
            escrever_valor(saida, elemento);
        }
        saida += ']';
        break;
    }
    case Json::value_t::string:
        escrever_texto(saida, valor.get_ref<const std::string&>());
        break;
    default:
        // Numbers, true, false and null: the library's own form is already ASCII
        // and reads back as the same value.
        saida += valor.dump();
    }
}

}

Json ler_json(std::string_view bytes)
{
    if (!utf8_valido(bytes))
        throw FalhaDecodificacao("texto que nao e UTF-8 valido");
    // The library would skip a byte-order mark silently; here it is a character
    // where no JSON value may begin.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        throw FalhaJson("JSON invalido: marca de ordem de bytes no inicio");
    if (profundidade_excede(bytes, PROFUNDIDADE_MAXIMA_JSON))
        throw FalhaJson("JSON invalido: aninhamento mais fundo que " + std::to_string(PROFUNDIDADE_MAXIMA_JSON));
    try {
        return Json::parse(bytes.begin(), bytes.end(), nullptr, true, false);
    } catch (const nlohmann::json::exception& e) {
        // parse_error for the syntax, out_of_range for a number beyond a double.
        throw FalhaJson("JSON invalido: " + sem_prefixo(e.what()));
    }
}

std::string escrever_json(const Json& valor)
{
    std::string saida;
    escrever_valor(saida, valor);
    return saida;
}

bool json_vazio(const Json& valor)
{
    switch (valor.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return true;
    case Json::value_t::boolean:
        return !valor.get<bool>();
    case Json::value_t::number_integer:
        return valor.get<std::int64_t>() == 0;
    case Json::value_t::number_unsigned:
        return valor.get<std::uint64_t>() == 0;
    case Json::value_t::number_float:
        return valor.get<double>() == 0.0;
    case Json::value_t::string:
        return valor.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
        return valor.empty();
    default:
        return false;
    }
}

}
