#pragma once

#include <filesystem>
#include <string>

namespace velmoria {

// The file's SHA-256 as 64 lower-case hexadecimal characters, read in 1 MiB
// blocks. Throws FalhaArquivo when the file cannot be opened or read.
std::string _sha256(const std::filesystem::path& caminho);

}
