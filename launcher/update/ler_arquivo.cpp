#include "ler_arquivo.h"

#include "platform/arquivos.h"

namespace velmoria {

std::optional<std::string> _ler_arquivo(const std::filesystem::path& caminho)
{
    return plataforma::ler_arquivo_comum(caminho);
}

}
