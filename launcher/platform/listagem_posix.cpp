#include "platform/listagem.h"

namespace velmoria::plataforma {

std::vector<std::filesystem::path> nomes_na_pasta(const std::filesystem::path& pasta, std::error_code& erro)
{
    std::vector<std::filesystem::path> nomes;
    erro.clear();
    std::filesystem::directory_iterator it(pasta, erro);
    for (const std::filesystem::directory_iterator fim; !erro && it != fim; it.increment(erro))
        nomes.push_back(it->path().filename());
    if (erro)
        nomes.clear();
    return nomes;
}

}
