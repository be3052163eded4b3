#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmoria::teste {

// A fresh folder under the system's temporary folder, removed with everything in
// it when the object goes (read-only entries made writable first).
class PastaTemporaria {
public:
    explicit PastaTemporaria(std::string_view prefixo = "velmoria");
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    const std::filesystem::path& caminho() const { return m_caminho; }
    std::filesystem::path operator/(const std::filesystem::path& parte) const { return m_caminho / parte; }

private:
    std::filesystem::path m_caminho;
};

std::string ler_arquivo(const std::filesystem::path& caminho);
void escrever_arquivo(const std::filesystem::path& caminho, std::string_view conteudo);
// n pseudo-random bytes, the same for the same semente.
std::string bytes_aleatorios(std::size_t n, unsigned semente = 42);

}
