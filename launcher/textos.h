#pragma once

#include "platform/falhas.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmoria {

// Text key to text, in the table's order.
using Textos = std::vector<std::pair<std::string, std::string>>;
// Language code to its texts, in the table's order.
using TabelaIdiomas = std::vector<std::pair<std::string, Textos>>;
// Named values for the placeholders of a text.
using Valores = std::vector<std::pair<std::string, std::string>>;

// A text that cannot be filled, or a key without a Portuguese text.
class FalhaTexto : public Falha {
public:
    using Falha::Falha;
};

extern const TabelaIdiomas IDIOMA;

// "pt", "en" or "es": fixed once by the start-up, before any other thread exists.
extern std::string IDIOMA_ATUAL;

// The text of chave in IDIOMA_ATUAL (Portuguese when that language has none or an
// empty one), with its placeholders filled when values are given. Safe from any
// thread once the start-up is over. Throws FalhaTexto.
std::string t(std::string_view chave, const Valores& valores = {});

// What t does, over any table and language.
std::string texto_de(const TabelaIdiomas& tabela, std::string_view idioma, std::string_view chave, const Valores& valores);

// Fills the named fields of modelo: "{nome}" takes the value of nome, "{{" and "}}"
// stand for one brace. Throws FalhaTexto on a field not among the values, an empty
// or numbered field, or a lone brace.
std::string preencher(std::string_view modelo, const Valores& valores);

// The interface language from the system's: "pt", "en" or "es". Never throws.
std::string _idioma_sistema();

// A locale name ("en_US") to a language of IDIOMA, "pt" for anything else.
std::string idioma_de_locale(const std::string& nome_locale);

}
