#pragma once

#include <cstdint>
#include <string>

namespace velmoria::plataforma {

// The user-interface language as a locale name ("pt_BR", "en_US"); empty when
// it cannot be found out. Never throws.
std::string nome_locale_interface();

// The standard table from a Windows language identifier to its locale name;
// empty for an identifier the table lacks. Portable data, used by the Windows side.
std::string nome_locale_de_langid(std::uint16_t identificador);

// A POSIX locale value ("en_US.UTF-8@euro") reduced to its locale name ("en_US").
std::string nome_locale_de_posix(const std::string& valor);

}
