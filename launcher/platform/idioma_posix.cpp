#include "platform/idioma.h"

#include <cstdlib>
#include <initializer_list>

namespace velmoria::plataforma {

std::string nome_locale_interface()
{
    // The message locale, in POSIX precedence. LANGUAGE may list several
    // languages separated by colons; the first one is the user's choice.
    for (const char* nome : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* valor = std::getenv(nome);
        if (valor == nullptr || *valor == '\0')
            continue;
        std::string texto = valor;
        texto = texto.substr(0, texto.find(':'));
        if (!texto.empty())
            return nome_locale_de_posix(texto);
    }
    return {};
}

}
