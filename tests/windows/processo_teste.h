#pragma once

// Starting the test helper (ajudante.exe) as a process of its own and reading
// back what it wrote.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmoria::teste {

using Campos = std::map<std::string, std::string>;

// The helper's output file, as its "name=value" lines.
Campos ler_campos(const std::filesystem::path& arquivo);

// Waits until the file exists (or the limit passes); false when it never came.
bool esperar_arquivo(const std::filesystem::path& arquivo, std::chrono::milliseconds limite);

struct Ajuste {
    std::wstring nome;
    // nullopt removes the variable.
    std::optional<std::wstring> valor;
};

// Starts programa in pasta with this process's environment changed by ajustes,
// waits for it (at most 60 s) and returns its exit status. With padroes, the
// child gets exactly these three standard handles (nullptr for none).
DWORD executar(const std::filesystem::path& programa, const std::filesystem::path& pasta,
    const std::vector<Ajuste>& ajustes, const HANDLE* padroes = nullptr);

// The helper run in modo, its output read back.
Campos executar_ajudante(const std::filesystem::path& programa, const std::string& modo,
    const std::filesystem::path& saida, std::vector<Ajuste> ajustes = {}, const HANDLE* padroes = nullptr);

// The path of a file of the host as Wine shows it (drive Z:).
std::filesystem::path caminho_do_host(const std::string& caminho_unix);

// True under Wine, where some facilities are missing (the test then names the gap).
bool sob_wine();

}
