#include "support/pasta_temporaria.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace velmoria::teste {

PastaTemporaria::PastaTemporaria(std::string_view prefixo)
{
    std::random_device fonte;
    std::mt19937_64 gerador(fonte());
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        auto candidata = std::filesystem::temp_directory_path() / (std::string(prefixo) + "-" + std::to_string(gerador() % 1000000000));
        std::error_code erro;
        if (std::filesystem::create_directory(candidata, erro)) {
            m_caminho = std::filesystem::canonical(candidata);
            return;
        }
    }
    throw std::runtime_error("nao foi possivel criar uma pasta temporaria");
}

PastaTemporaria::~PastaTemporaria()
{
    std::error_code erro;
    for (auto it = std::filesystem::recursive_directory_iterator(m_caminho, erro);
         !erro && it != std::filesystem::recursive_directory_iterator(); it.increment(erro)) {
        std::error_code ignorado;
        if (!it->is_symlink(ignorado))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignorado);
    }
    std::filesystem::remove_all(m_caminho, erro);
}

std::string ler_arquivo(const std::filesystem::path& caminho)
{
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo)
        throw std::runtime_error("nao foi possivel ler " + caminho.string());
    std::ostringstream conteudo;
    conteudo << arquivo.rdbuf();
    return conteudo.str();
}

void escrever_arquivo(const std::filesystem::path& caminho, std::string_view conteudo)
{
    if (caminho.has_parent_path())
        std::filesystem::create_directories(caminho.parent_path());
    std::ofstream arquivo(caminho, std::ios::binary | std::ios::trunc);
    arquivo.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    if (!arquivo)
        throw std::runtime_error("nao foi possivel escrever " + caminho.string());
}

std::string bytes_aleatorios(std::size_t n, unsigned semente)
{
    std::mt19937 gerador(semente);
    std::string bytes(n, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(gerador());
    return bytes;
}

}
