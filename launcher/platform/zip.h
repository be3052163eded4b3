#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmoria::plataforma {

// Extracts every member of the archive under destino, creating folders as needed
// and replacing files of the same name; nothing is written outside destino, and
// nothing under pasta_temporaria (the run's temporary download folder). Each file
// is written whole to a temporary file in pasta_temporaria first, then renamed into
// place. The result is that of writing the members one after the other in archive
// order: a name that comes again (in any letter case where the file system ignores
// case) keeps its last member, and the failure reported is that of the first
// member in archive order that fails. Folders are made first and get their
// recorded modes last. Memory stays flat in the number of members; the files are
// shared by as many threads as the work and the machine use.
// Throws FalhaZip (not a ZIP archive, a checksum that does not match),
// FalhaMetodoZip (a compression method it cannot decompress) or FalhaArquivo.
void extrair_zip(const std::filesystem::path& arquivo, const std::filesystem::path& destino,
    const std::filesystem::path& pasta_temporaria);

// A member's name reduced to a relative path: drive, root, empty, "." and ".."
// parts dropped (both separators count). nullopt when nothing remains.
std::optional<std::filesystem::path> caminho_membro_seguro(std::string_view nome_utf8);

}
