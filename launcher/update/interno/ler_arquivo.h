#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmoria {

// The file's whole content as raw bytes; nullopt when it is no regular file
// (never waited on), cannot be opened, or a read fails.
std::optional<std::string> _ler_arquivo(const std::filesystem::path& caminho);

}
