#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmoria::plataforma {

// Extracts every member of the archive under destino, creating folders as needed
// and replacing files of the same name; nothing is written outside destino. Each
// file is written whole to a temporary file in pasta_temporaria first (the run's
// temporary download folder), then renamed into place.
// Throws FalhaZip (not a ZIP archive, a checksum that does not match),
// FalhaMetodoZip (a compression method it cannot decompress) or FalhaArquivo.
void extrair_zip(const std::filesystem::path& arquivo, const std::filesystem::path& destino,
    const std::filesystem::path& pasta_temporaria);

// A member's name reduced to a relative path: drive, root, empty, "." and ".."
// parts dropped (both separators count). nullopt when nothing remains.
std::optional<std::filesystem::path> caminho_membro_seguro(std::string_view nome_utf8);

}
