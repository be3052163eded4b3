#pragma once

#include "update/estado.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmoria {

// Downloads url into destino through its .parcial file, prazo bounding the
// connection and each wait for data (the settings' package time-out), storing
// the fraction received in estado.progresso after each block while the size is
// announced. On return destino holds the whole body and no temporary file of
// this call remains. Throws what http_get throws, or FalhaArquivo. Update thread.
void _baixar_para(const std::string& url, const std::filesystem::path& destino, EstadoLauncher& estado,
    std::chrono::milliseconds prazo);

// destino with its last extension replaced by ".parcial" (codigo.zip ->
// codigo.parcial, x.y.zip -> x.y.parcial, codigo -> codigo.parcial,
// .zip -> .zip.parcial).
std::filesystem::path _caminho_parcial(const std::filesystem::path& destino);

}
