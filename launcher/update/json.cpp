#include "update/json.h"

#include "platform/falhas.h"
#include "platform/utf8.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <algorithm>
#include <vector>

namespace velmoria {

namespace {

// A number the library would not write back as it was read is kept as its text,
// in a binary value (a type no JSON text produces) of this subtype.
constexpr std::uint64_t SUBTIPO_NUMERO = 0x4E;

bool numero_guardado(const Json& valor)
{
    return valor.is_binary() && valor.get_binary().has_subtype() && valor.get_binary().subtype() == SUBTIPO_NUMERO;
}

std::string_view texto_guardado(const Json& valor)
{
    const auto& bytes = valor.get_binary();
    return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
}

// Objects of a few members are searched in place; past this many, an index of
// their keys keeps each member's lookup constant.
constexpr std::size_t MEMBROS_SEM_INDICE = 16;

// The ordered map's operator[] takes a key: a position goes through the vector.
auto& membro_em(auto& membros, std::size_t posicao)
{
    return membros.begin()[static_cast<std::ptrdiff_t>(posicao)];
}

// The positions of an object's members by key, in open addressing. Each slot
// holds a position plus one (0 is free) and 32 bits of its key's hash, so a
// search reads a member's key only when those bits match, and growing the
// table reads no key at all; no key is stored twice.
class IndiceDeChaves {
public:
    static constexpr std::size_t NENHUMA = static_cast<std::size_t>(-1);

    std::size_t achar(const Json::object_t& membros, std::string_view chave) const
    {
        const auto h = hash(chave);
        const std::size_t mascara = m_casas.size() - 1;
        for (std::size_t i = h & mascara;; i = (i + 1) & mascara) {
            const Casa casa = m_casas[i];
            if (casa.posicao == 0)
                return NENHUMA;
            if (casa.hash == h && membro_em(membros, casa.posicao - 1).first == chave)
                return casa.posicao - 1;
        }
    }

    // Called with every position in order, from the first.
    void inserir(const Json::object_t& membros, std::size_t posicao)
    {
        // At most three quarters full: a search compares hash bits in adjacent
        // slots, and ends soon at a free one.
        if ((posicao + 1) * 4 > m_casas.size() * 3) {
            auto antigas = std::move(m_casas);
            m_casas.assign(std::max<std::size_t>(64, antigas.size() * 2), Casa {});
            for (const Casa casa : antigas)
                if (casa.posicao != 0)
                    colocar(casa);
        }
        colocar({ hash(membro_em(membros, posicao).first), static_cast<std::uint32_t>(posicao + 1) });
    }

private:
    struct Casa {
        std::uint32_t hash = 0;
        std::uint32_t posicao = 0;
    };

    static std::uint32_t hash(std::string_view chave)
    {
        const std::uint64_t h = std::hash<std::string_view> {}(chave);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    void colocar(Casa casa)
    {
        const std::size_t mascara = m_casas.size() - 1;
        std::size_t i = casa.hash & mascara;
        while (m_casas[i].posicao != 0)
            i = (i + 1) & mascara;
        m_casas[i] = casa;
    }

    std::vector<Casa> m_casas;
};

// One array or object still open while the text is read.
struct Aberto {
    Json* valor;
    bool vazio = true;
    std::unique_ptr<IndiceDeChaves> indice {};
};

// The library's reader keeps the repeated-key rule by a linear search per key,
// cannot keep a number's text and quotes the whole offending token in its
// failures: this one reads into the same ordered value in one pass.
class Leitor {
public:
    explicit Leitor(std::string_view texto)
        : m_texto(texto)
    {
    }

    Json ler()
    {
        Json raiz;
        brancos();
        valor_em(raiz);
        while (!m_abertos.empty()) {
            Aberto& aberto = m_abertos.back();
            brancos();
            if (aberto.valor->is_array())
                proximo_elemento(aberto);
            else
                proximo_membro(aberto);
        }
        brancos();
        if (m_pos != m_texto.size())
            falhar("texto depois do valor");
        return raiz;
    }

private:
    static constexpr std::size_t TRECHO_CITADO = 40;

    [[noreturn]] void falhar(std::string_view motivo) const
    {
        // A bounded quote of what stands there, up to the line's end, so the text
        // stays one short line whatever the document holds.
        std::string trecho;
        const auto resto = m_texto.substr(std::min(m_pos, m_texto.size()));
        std::size_t fim = 0;
        while (fim < resto.size() && fim <= TRECHO_CITADO && static_cast<unsigned char>(resto[fim]) >= 0x20)
            ++fim;
        if (fim > 0) {
            trecho = cortar_utf8(resto.substr(0, fim), TRECHO_CITADO);
            if (fim < resto.size() && trecho.size() == fim)
                trecho += "...";
        }
        std::string texto = "JSON invalido: " + std::string(motivo) + " no byte " + std::to_string(m_pos + 1);
        if (!trecho.empty())
            texto += " (\"" + trecho + "\")";
        throw FalhaJson(texto);
    }

    bool fim() const { return m_pos >= m_texto.size(); }
    char atual() const { return m_texto[m_pos]; }

    void brancos()
    {
        while (!fim() && (atual() == ' ' || atual() == '\t' || atual() == '\n' || atual() == '\r'))
            ++m_pos;
    }

    // True when the open array or object closes here (it is then gone);
    // otherwise the position is past the comma before its next value.
    bool fechou(Aberto& aberto, char fecho)
    {
        if (!fim() && atual() == fecho) {
            ++m_pos;
            m_abertos.pop_back();
            return true;
        }
        if (!aberto.vazio) {
            if (fim() || atual() != ',')
                falhar(std::string("esperava ',' ou '") + fecho + "'");
            ++m_pos;
            brancos();
        }
        return false;
    }

    void proximo_elemento(Aberto& aberto)
    {
        if (fechou(aberto, ']'))
            return;
        aberto.vazio = false;
        auto& elementos = aberto.valor->get_ref<Json::array_t&>();
        valor_em(elementos.emplace_back());
    }

    void proximo_membro(Aberto& aberto)
    {
        if (fechou(aberto, '}'))
            return;
        if (fim() || atual() != '"')
            falhar(aberto.vazio ? "esperava um nome entre aspas ou '}'" : "esperava um nome entre aspas");
        aberto.vazio = false;
        std::string chave = texto();
        brancos();
        if (fim() || atual() != ':')
            falhar("esperava ':'");
        ++m_pos;
        brancos();
        valor_em(membro(aberto, std::move(chave)));
    }

    // The value slot for the key: a repeated key keeps its first place and
    // takes the value read now.
    Json& membro(Aberto& aberto, std::string chave)
    {
        auto& membros = aberto.valor->get_ref<Json::object_t&>();
        if (aberto.indice) {
            const auto achada = aberto.indice->achar(membros, chave);
            if (achada != IndiceDeChaves::NENHUMA)
                return membro_em(membros, achada).second = nullptr;
        } else {
            for (auto& [nome, valor] : membros)
                if (nome == chave)
                    return valor = nullptr;
        }
        // The vector's own emplace_back: the ordered map's insert would search again.
        membros.emplace_back(std::move(chave), nullptr);
        if (aberto.indice) {
            aberto.indice->inserir(membros, membros.size() - 1);
        } else if (membros.size() > MEMBROS_SEM_INDICE) {
            aberto.indice = std::make_unique<IndiceDeChaves>();
            for (std::size_t i = 0; i < membros.size(); ++i)
                aberto.indice->inserir(membros, i);
        }
        return membros.back().second;
    }

    void valor_em(Json& destino)
    {
        if (fim())
            falhar("esperava um valor");
        switch (atual()) {
        case '{':
        case '[':
            if (m_abertos.size() >= PROFUNDIDADE_MAXIMA_JSON)
                falhar("aninhamento mais fundo que " + std::to_string(PROFUNDIDADE_MAXIMA_JSON));
            destino = atual() == '{' ? Json::object() : Json::array();
            ++m_pos;
            m_abertos.push_back({ &destino });
            return;
        case '"':
            destino = texto();
            return;
        case 't':
            palavra("true");
            destino = true;
            return;
        case 'f':
            palavra("false");
            destino = false;
            return;
        case 'n':
            palavra("null");
            destino = nullptr;
            return;
        default:
            destino = numero();
        }
    }

    void palavra(std::string_view esperada)
    {
        if (m_texto.substr(m_pos, esperada.size()) != esperada)
            falhar("valor desconhecido");
        m_pos += esperada.size();
    }

    std::size_t digitos()
    {
        const auto inicio = m_pos;
        while (!fim() && atual() >= '0' && atual() <= '9')
            ++m_pos;
        return m_pos - inicio;
    }

    Json numero()
    {
        const auto inicio = m_pos;
        if (atual() == '-')
            ++m_pos;
        if (fim() || atual() < '0' || atual() > '9')
            falhar(m_pos == inicio ? "valor desconhecido" : "numero sem algarismos");
        if (atual() == '0')
            ++m_pos;
        else
            digitos();
        bool inteiro = true;
        if (!fim() && atual() == '.') {
            ++m_pos;
            inteiro = false;
            if (digitos() == 0)
                falhar("numero sem algarismos depois do ponto");
        }
        if (!fim() && (atual() == 'e' || atual() == 'E')) {
            ++m_pos;
            inteiro = false;
            if (!fim() && (atual() == '+' || atual() == '-'))
                ++m_pos;
            if (digitos() == 0)
                falhar("numero sem algarismos no expoente");
        }
        const auto texto = m_texto.substr(inicio, m_pos - inicio);
        const char* primeiro = texto.data();
        const char* ultimo = texto.data() + texto.size();
        // Integers of 64 bits and doubles that the library writes back with the
        // same text are its own numbers; anything else keeps its text.
        if (inteiro && texto != "-0") {
            if (texto.front() == '-') {
                std::int64_t n;
                if (const auto r = std::from_chars(primeiro, ultimo, n); r.ec == std::errc {} && r.ptr == ultimo)
                    return n;
            } else {
                std::uint64_t n;
                if (const auto r = std::from_chars(primeiro, ultimo, n); r.ec == std::errc {} && r.ptr == ultimo)
                    return n;
            }
        } else if (!inteiro) {
            double d;
            if (const auto r = std::from_chars(primeiro, ultimo, d); r.ec == std::errc {} && r.ptr == ultimo) {
                Json valor = d;
                if (valor.dump() == texto)
                    return valor;
            }
        }
        return Json::binary(std::vector<std::uint8_t>(texto.begin(), texto.end()), SUBTIPO_NUMERO);
    }

    unsigned hex4()
    {
        if (m_texto.size() - m_pos < 4)
            falhar("escape \\u incompleto");
        unsigned unidade = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = m_texto[m_pos + static_cast<std::size_t>(k)];
            const unsigned digito = c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0')
                : c >= 'a' && c <= 'f'                   ? static_cast<unsigned>(c - 'a' + 10)
                : c >= 'A' && c <= 'F'                   ? static_cast<unsigned>(c - 'A' + 10)
                                                         : 16u;
            if (digito == 16)
                falhar("escape \\u com algarismo que nao e hexadecimal");
            unidade = (unidade << 4) | digito;
        }
        m_pos += 4;
        return unidade;
    }

    static void utf8_de(std::string& saida, char32_t ponto)
    {
        if (ponto < 0x80) {
            saida += static_cast<char>(ponto);
        } else if (ponto < 0x800) {
            saida += static_cast<char>(0xC0 | (ponto >> 6));
            saida += static_cast<char>(0x80 | (ponto & 0x3F));
        } else if (ponto < 0x10000) {
            saida += static_cast<char>(0xE0 | (ponto >> 12));
            saida += static_cast<char>(0x80 | ((ponto >> 6) & 0x3F));
            saida += static_cast<char>(0x80 | (ponto & 0x3F));
        } else {
            saida += static_cast<char>(0xF0 | (ponto >> 18));
            saida += static_cast<char>(0x80 | ((ponto >> 12) & 0x3F));
            saida += static_cast<char>(0x80 | ((ponto >> 6) & 0x3F));
            saida += static_cast<char>(0x80 | (ponto & 0x3F));
        }
    }

    // A string at m_pos (its opening quote), unescaped. The bytes were checked as
    // UTF-8 before, so those above ASCII are copied as they are.
    std::string texto()
    {
        const auto abertura = m_pos++;
        std::size_t fim_simples = m_pos;
        while (fim_simples < m_texto.size() && m_texto[fim_simples] != '"' && m_texto[fim_simples] != '\\'
            && static_cast<unsigned char>(m_texto[fim_simples]) >= 0x20)
            ++fim_simples;
        std::string saida;
        // The common case: no escape, the text taken in one copy of its exact size.
        if (fim_simples < m_texto.size() && m_texto[fim_simples] == '"') {
            saida.assign(m_texto.substr(m_pos, fim_simples - m_pos));
            m_pos = fim_simples + 1;
            return saida;
        }
        saida.reserve(fim_simples - m_pos);
        saida.append(m_texto.substr(m_pos, fim_simples - m_pos));
        m_pos = fim_simples;
        for (;;) {
            if (fim()) {
                m_pos = abertura;
                falhar("texto sem aspas de fecho");
            }
            const char c = atual();
            if (c == '"') {
                ++m_pos;
                return saida;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                falhar("caractere de controle dentro de um texto");
            if (c != '\\') {
                saida += c;
                ++m_pos;
                continue;
            }
            ++m_pos;
            if (fim())
                continue;
            const char escape = atual();
            ++m_pos;
            switch (escape) {
            case '"': saida += '"'; break;
            case '\\': saida += '\\'; break;
            case '/': saida += '/'; break;
            case 'b': saida += '\b'; break;
            case 'f': saida += '\f'; break;
            case 'n': saida += '\n'; break;
            case 'r': saida += '\r'; break;
            case 't': saida += '\t'; break;
            case 'u': {
                char32_t ponto = hex4();
                if (ponto >= 0xDC00 && ponto <= 0xDFFF)
                    falhar("escape \\u de uma metade baixa sem a alta");
                if (ponto >= 0xD800 && ponto <= 0xDBFF) {
                    if (m_texto.substr(m_pos, 2) != "\\u")
                        falhar("escape \\u de uma metade alta sem a baixa");
                    m_pos += 2;
                    const char32_t baixa = hex4();
                    if (baixa < 0xDC00 || baixa > 0xDFFF)
                        falhar("escape \\u de uma metade alta sem a baixa");
                    ponto = 0x10000 + ((ponto - 0xD800) << 10) + (baixa - 0xDC00);
                }
                utf8_de(saida, ponto);
                break;
            }
            default:
                --m_pos;
                falhar("escape desconhecido");
            }
        }
    }

    std::string_view m_texto;
    std::size_t m_pos = 0;
    std::vector<Aberto> m_abertos;
};

void escrever_hex4(std::string& saida, std::uint32_t unidade)
{
    static constexpr char digitos[] = "0123456789abcdef";
    saida += "\\u";
    for (int deslocamento = 12; deslocamento >= 0; deslocamento -= 4)
        saida += digitos[(unidade >> deslocamento) & 0xF];
}

void escrever_texto(std::string& saida, const std::string& texto)
{
    saida += '"';
    for (std::size_t i = 0; i < texto.size();) {
        const auto caractere = caractere_utf8(texto, i);
        // Every text of a parsed document is valid UTF-8 already; one built by
        // code may not be.
        if (!caractere.valido)
            throw FalhaDecodificacao("texto que nao e UTF-8 valido");
        i += caractere.bytes;
        const char32_t ponto = caractere.ponto;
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
    case Json::value_t::binary:
        if (numero_guardado(valor)) {
            saida += texto_guardado(valor);
            break;
        }
        [[fallthrough]];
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
    return Leitor(bytes).ler();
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
    case Json::value_t::binary: {
        if (!numero_guardado(valor))
            return false;
        // Zero exactly when every digit before the exponent is: "-0", "0.000e7".
        const auto texto = texto_guardado(valor);
        const auto mantissa = texto.substr(0, texto.find_first_of("eE"));
        return mantissa.find_first_of("123456789") == std::string_view::npos;
    }
    case Json::value_t::string:
        return valor.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
        return valor.empty();
    default:
        return false;
    }
}

std::string texto_json(const Json& valor)
{
    return valor.is_string() ? valor.get<std::string>() : escrever_json(valor);
}

}
