#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Explicit conversions between UTF-8 text and paths, so a path is never built
// from a narrow string through the ANSI code page on Windows.
namespace velmoria {

std::filesystem::path caminho_utf8(std::string_view texto);
std::string texto_utf8(const std::filesystem::path& caminho);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool utf8_valido(std::string_view bytes);

}
