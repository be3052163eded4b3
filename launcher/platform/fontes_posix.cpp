#include "platform/fontes.h"

#include "platform/falhas.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace velmoria::plataforma {

std::filesystem::path localizar_fonte(const std::string& familia, bool negrito)
{
    if (!FcInit())
        throw FalhaArquivo("fontconfig nao iniciou");
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> padrao(
        FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, reinterpret_cast<const FcChar8*>(familia.c_str()),
            FC_WEIGHT, FcTypeInteger, negrito ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR, nullptr),
        FcPatternDestroy);
    if (!padrao)
        throw FalhaArquivo("fontconfig: padrao de fonte");
    FcConfigSubstitute(nullptr, padrao.get(), FcMatchPattern);
    FcDefaultSubstitute(padrao.get());
    FcResult resultado;
    // The best match is the family when it is installed, else fontconfig's default.
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> achado(
        FcFontMatch(nullptr, padrao.get(), &resultado), FcPatternDestroy);
    FcChar8* arquivo = nullptr;
    if (!achado || FcPatternGetString(achado.get(), FC_FILE, 0, &arquivo) != FcResultMatch || arquivo == nullptr)
        throw FalhaArquivo("nenhuma fonte instalada para " + familia);
    return std::filesystem::path(reinterpret_cast<const char*>(arquivo));
}

}
