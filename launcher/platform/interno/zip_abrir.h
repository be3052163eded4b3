#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// What the portable ZIP extraction (zip.cpp) asks of the operating system beyond
// arquivos.h: the archive's bytes, and a folder's mode. Private to the platform layer.
namespace velmoria::plataforma {

// The archive's file, opened once for reading; the bytes are read at any offset, by
// any number of threads at once. Closed on destruction. Throws FalhaArquivo.
class LeituraZip {
public:
    explicit LeituraZip(const std::filesystem::path& arquivo);
    ~LeituraZip();
    LeituraZip(const LeituraZip&) = delete;
    LeituraZip& operator=(const LeituraZip&) = delete;

    std::uint64_t tamanho() const { return m_tamanho; }
    // Up to n bytes from onde on; fewer only at the end of the file. -1 on a
    // failure, with the system's error code in erro.
    std::int64_t ler(std::uint64_t onde, void* destino, std::size_t n, int& erro) const;

private:
    std::intptr_t m_arquivo = -1;
    std::uint64_t m_tamanho = 0;
};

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
