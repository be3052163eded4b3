#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace velmoria {

using Json = nlohmann::ordered_json;

// Deeper documents are refused as a JSON syntax failure: no real manifest or
// record comes near it.
inline constexpr std::size_t PROFUNDIDADE_MAXIMA_JSON = 512;

// Reads a whole document: strict UTF-8 first (FalhaDecodificacao), then exactly
// one JSON value with only JSON white space around it (FalhaJson otherwise, a
// leading U+FEFF included). A repeated key keeps its first place and takes its
// last value. Time and memory grow linearly with the text. The value is
// returned whatever its type. A number that the library would write in another
// form (12345678901234567890123, 1.10, 1E5, 1e400, -0) is held as its text in a
// binary value, which escrever_json and texto_json write back as read and
// json_vazio judges as the number; integers of 64 bits and doubles written the
// library's way are its own numbers. Every FalhaJson text is one short line.
Json ler_json(std::string_view bytes);

// The record's one-line form: {"a": "x", "b": [1, 2]} with ", " and ": ",
// insertion order kept, pure ASCII, no trailing newline.
std::string escrever_json(const Json& valor);

// Missing (null), false, zero, or an empty text, array or object.
bool json_vazio(const Json& valor);

// A value as a player reads it in a text: a string as it is, anything else in
// the record's form.
std::string texto_json(const Json& valor);

}
