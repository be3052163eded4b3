#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// Explicit conversions between UTF-8 text and paths, so a path is never built
// from a narrow string through the ANSI code page on Windows.
namespace velmoria {

std::filesystem::path caminho_utf8(std::string_view texto);
std::string texto_utf8(const std::filesystem::path& caminho);

// The one reading of UTF-8 in the launcher: the character that begins at
// texto[inicio] (inicio < texto.size()). A byte that does not begin a
// well-formed sequence (overlong, a surrogate, above U+10FFFF, cut short) is
// one character of its own: U+FFFD, one byte long, valido false.
struct CaractereUtf8 {
    char32_t ponto;
    std::size_t bytes;
    bool valido;
};
CaractereUtf8 caractere_utf8(std::string_view texto, std::size_t inicio);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool utf8_valido(std::string_view bytes);

// The text itself when it has at most `maximo` bytes; otherwise its longest
// start of whole characters that leaves room for "...", then "...".
std::string cortar_utf8(std::string_view texto, std::size_t maximo);

}
