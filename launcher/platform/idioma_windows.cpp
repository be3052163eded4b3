#include "platform/idioma.h"

#include <windows.h>

namespace velmoria::plataforma {

std::string nome_locale_interface()
{
    // The language of the menus and of Explorer: not the keyboard layout and
    // not the regional format.
    return nome_locale_de_langid(GetUserDefaultUILanguage());
}

}
