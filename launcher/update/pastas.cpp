#include "update/pastas.h"

#include "configuracao.h"
#include "platform/executavel.h"
#include "platform/falhas.h"
#include "platform/utf8.h"

namespace velmoria {

namespace {

std::filesystem::path pasta_programa()
{
    try {
        return std::filesystem::canonical(plataforma::caminho_executavel()).parent_path();
    } catch (const std::filesystem::filesystem_error& e) {
        throw FalhaArquivo(std::string("pasta do programa: ") + e.what());
    }
}

}

std::filesystem::path pasta_base()
{
    try {
        auto candidata = std::filesystem::canonical(plataforma::caminho_executavel()).parent_path();
        if (std::filesystem::exists(candidata))
            return candidata;
    } catch (...) {
    }
    return pasta_programa();
}

std::filesystem::path pasta_assets()
{
    return pasta_programa() / "assets";
}

std::filesystem::path pasta_instalacao()
{
    return pasta_base() / caminho_utf8(PRODUTO);
}

}
