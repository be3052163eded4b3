#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// What the portable ZIP extraction (zip.cpp) asks of the operating system: opening
// the archive, and writing one member's file. Private to the platform layer.
namespace velmoria::plataforma {

// Opens the archive read-only; the caller closes it with zip_discard. Throws like
// lancar_erro_zip.
zip_t* abrir_zip(const std::filesystem::path& arquivo);

// Turns a libzip error into the failure kinds: FalhaZip (not a ZIP archive, damaged
// data, a checksum that does not match), FalhaMetodoZip (a compression or encryption
// method it cannot undo) or FalhaArquivo (reading or writing files). onde names the
// archive or the member.
[[noreturn]] void lancar_erro_zip(zip_error_t* erro, std::string_view onde);

// A new file that takes alvo's place only when complete. Its bytes go to a fresh
// temporary file beside alvo, which concluir() renames over alvo: an existing file
// is replaced, and an existing symbolic link is replaced too, never followed.
// Without concluir() the temporary file is removed. Throws FalhaArquivo.
class ArquivoNovo {
public:
    explicit ArquivoNovo(const std::filesystem::path& alvo);
    ~ArquivoNovo();
    ArquivoNovo(const ArquivoNovo&) = delete;
    ArquivoNovo& operator=(const ArquivoNovo&) = delete;

    void escrever(std::span<const char> dados);
    // modo: the owner/group/other read-write-execute bits to give the file
    // (ignored where the system has no such bits).
    void concluir(std::uint32_t modo);

private:
    std::filesystem::path m_alvo;
    std::string m_temporario;
    int m_fd = -1;
};

// Gives a folder the recorded read-write-execute bits, keeping the owner's own
// rights so later updates can still write into it (nothing where the system has
// no such bits). Throws FalhaArquivo.
void aplicar_modo_pasta(const std::filesystem::path& pasta, std::uint32_t modo);

}
