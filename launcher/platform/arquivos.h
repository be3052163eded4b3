#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmoria::plataforma {

// Every temporary file of the launcher is named so: the prefix, then random
// letters. A run creates them in its temporary download folder, whose clean-up
// sweeps whatever an interrupted run left there.
inline constexpr std::string_view PREFIXO_TEMPORARIO = ".velmoria-";

enum class Durabilidade {
    // Closed and renamed; the system writes it out when it pleases.
    comum,
    // On the disk before the rename, and the rename itself made durable.
    no_disco,
};

// A new file that takes alvo's place only when complete. Its bytes go to a fresh
// temporary file in pasta_temporaria (beside alvo instead when that folder lies
// on another volume, where no rename could reach alvo); concluir() renames it
// over alvo: an existing file is replaced, and an existing link is replaced too,
// never followed. Without concluir() the temporary file is removed. Throws
// FalhaArquivo.
class ArquivoNovo {
public:
    ArquivoNovo(const std::filesystem::path& alvo, const std::filesystem::path& pasta_temporaria);
    ~ArquivoNovo();
    ArquivoNovo(const ArquivoNovo&) = delete;
    ArquivoNovo& operator=(const ArquivoNovo&) = delete;

    void escrever(std::span<const char> dados);
    // modo: the owner/group/other read-write-execute bits to give the file;
    // nullopt keeps those of the file it replaces (0644 for a new one). Ignored
    // where the system has no such bits.
    void concluir(std::optional<std::uint32_t> modo, Durabilidade durabilidade);

private:
    std::filesystem::path m_alvo;
    std::filesystem::path m_temporario;
    // The system's handle on the open temporary file; -1 once closed.
    std::intptr_t m_arquivo = -1;
};

// A file written in place under its own name: created, or emptied when a regular
// file stands there. A link in its place is removed first, never followed; a
// folder, a FIFO or a device there is refused at once, never waited on. Throws
// FalhaArquivo.
class ArquivoGravado {
public:
    explicit ArquivoGravado(const std::filesystem::path& caminho);
    // Closes the file when fechar() was not reached.
    ~ArquivoGravado();
    ArquivoGravado(const ArquivoGravado&) = delete;
    ArquivoGravado& operator=(const ArquivoGravado&) = delete;

    void escrever(std::span<const char> dados);
    void fechar();

private:
    std::filesystem::path m_caminho;
    std::intptr_t m_arquivo = -1;
};

// The whole content of caminho (links followed); nullopt when it is no regular
// file (a FIFO or a device is never waited on), cannot be opened, or a read fails.
std::optional<std::string> ler_arquivo_comum(const std::filesystem::path& caminho);

// Whether the entry itself leads elsewhere: a symbolic link, or on Windows a
// junction too. false when there is no such entry or it cannot be told.
bool eh_link(const std::filesystem::path& caminho) noexcept;

// Deletes the entry caminho itself: a file, or a link (to a file or a folder),
// which is never followed. An entry already gone is no failure; a folder is one.
// Throws FalhaArquivo.
void remover_arquivo(const std::filesystem::path& caminho);

// Renames the file de to para, which must not exist. Throws FalhaArquivo.
void renomear(const std::filesystem::path& de, const std::filesystem::path& para);

// Replaces the whole content of destino without ever leaving it cut short: an
// ArquivoNovo made durable, keeping destino's permissions. Throws FalhaArquivo;
// after a failure destino is as it was.
void substituir_arquivo(
    const std::filesystem::path& destino, std::string_view conteudo, const std::filesystem::path& pasta_temporaria);

}
