#include "platform/executavel.h"

#include "platform/falhas.h"

#include <system_error>

namespace velmoria::plataforma {

std::filesystem::path caminho_executavel()
{
    std::error_code erro;
    auto caminho = std::filesystem::read_symlink("/proc/self/exe", erro);
    if (erro)
        throw FalhaArquivo("caminho do executavel: " + erro.message());
    return caminho;
}

}
