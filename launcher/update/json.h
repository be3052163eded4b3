#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace velmoria {

using Json = nlohmann::ordered_json;

// Deeper documents are refused as a JSON syntax failure: no real manifest or
// record comes near it, and it keeps memory bounded for hostile ones.
inline constexpr std::size_t PROFUNDIDADE_MAXIMA_JSON = 512;

// Reads a whole document: strict UTF-8 first (FalhaDecodificacao), then exactly
// one JSON value with only JSON white space around it (FalhaJson otherwise, a
// leading U+FEFF included). A repeated key keeps its first place and takes its
// last value. The value is returned whatever its type.
Json ler_json(std::string_view bytes);

// The record's one-line form: {"a": "x", "b": [1, 2]} with ", " and ": ",
// insertion order kept, pure ASCII, no trailing newline.
std::string escrever_json(const Json& valor);

// Missing (null), false, zero, or an empty text, array or object.
bool json_vazio(const Json& valor);

}
