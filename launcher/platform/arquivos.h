#pragma once

#include <filesystem>
#include <string_view>

namespace velmoria::plataforma {

// Replaces the whole content of destino without ever leaving it cut short: the
// bytes go to a temporary file in the same folder, are flushed to the disk, and
// the temporary file is then renamed over destino. Throws FalhaArquivo; after a
// failure destino is as it was.
void substituir_arquivo(const std::filesystem::path& destino, std::string_view conteudo);

}
