#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// What the portable ZIP extraction (zip.cpp) asks of the operating system beyond
// arquivos.h: opening the archive, and a folder's mode. Private to the platform layer.
namespace velmoria::plataforma {

// Opens the archive read-only; the caller closes it with zip_discard. Throws like
// lancar_erro_zip.
zip_t* abrir_zip(const std::filesystem::path& arquivo);

// Turns a libzip error into the failure kinds: FalhaZip (not a ZIP archive, damaged
// data, a checksum that does not match), FalhaMetodoZip (a compression or encryption
// method it cannot undo) or FalhaArquivo (reading or writing files). onde names the
// archive or the member.
[[noreturn]] void lancar_erro_zip(zip_error_t* erro, std::string_view onde);

// Gives a folder the recorded read-write-execute bits, keeping the owner's own
// rights so later updates can still write into it (nothing where the system has
// no such bits). Throws FalhaArquivo.
void aplicar_modo_pasta(const std::filesystem::path& pasta, std::uint32_t modo);

}
