#include "configuracao.h"

#include "platform/ambiente.h"
#include "textos.h"

#ifndef VELMORIA_SITE_URL
#error "VELMORIA_SITE_URL must be defined by the build"
#endif

namespace velmoria {

const std::string SITE_URL = VELMORIA_SITE_URL;

std::string MANIFESTO_URL = SITE_URL + "/releases/manifest.json";

std::string manifesto_url_de(const std::optional<std::string>& valor_ambiente)
{
    if (valor_ambiente && !valor_ambiente->empty())
        return *valor_ambiente;
    return SITE_URL + "/releases/manifest.json";
}

void fixar_configuracao()
{
    MANIFESTO_URL = manifesto_url_de(plataforma::variavel_ambiente(std::string(VARIAVEL_MANIFESTO)));
    IDIOMA_ATUAL = _idioma_sistema();
}

Configuracao configuracao_fixada()
{
    return { MANIFESTO_URL, PRAZO_MANIFESTO, PRAZO_PACOTE };
}

}
