#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmoria {

// The file's whole content as raw bytes; nullopt when it cannot be opened or a
// read fails.
std::optional<std::string> _ler_arquivo(const std::filesystem::path& caminho);

}
