#include "platform/ambiente.h"

#include <cstdlib>

namespace velmoria::plataforma {

std::optional<std::string> variavel_ambiente(const std::string& nome)
{
    const char* valor = std::getenv(nome.c_str());
    if (valor == nullptr)
        return std::nullopt;
    return std::string(valor);
}

}
