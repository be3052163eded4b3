#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

// What the portable part of arquivos.h asks of the operating system. Private to
// the platform layer.
namespace velmoria::plataforma {

// Creates caminho for writing, only if no entry of that name exists (a link
// counts as one and is never followed). nullopt when the name is taken; any
// other failure throws FalhaArquivo naming alvo, the file it is meant for.
std::optional<std::intptr_t> criar_exclusivo(const std::filesystem::path& caminho, const std::filesystem::path& alvo);

// Writes every byte to the open file. Throws FalhaArquivo naming alvo.
void escrever_tudo(std::intptr_t arquivo, std::span<const char> dados, const std::filesystem::path& alvo);

// Whether both folders lie on one volume, so that a rename carries a file from
// one to the other. true when it cannot be told: the rename then reports.
bool mesmo_volume(const std::filesystem::path& uma, const std::filesystem::path& outra);

}
