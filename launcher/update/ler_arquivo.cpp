#include "ler_arquivo.h"

#include <fstream>

namespace velmoria {

std::optional<std::string> _ler_arquivo(const std::filesystem::path& caminho)
{
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo)
        return std::nullopt;
    std::string conteudo;
    char bloco[65536];
    while (arquivo.read(bloco, sizeof bloco) || arquivo.gcount() > 0)
        conteudo.append(bloco, static_cast<std::size_t>(arquivo.gcount()));
    if (arquivo.bad())
        return std::nullopt;
    return conteudo;
}

}
