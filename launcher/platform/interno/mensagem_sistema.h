#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmoria::plataforma {

// The one line that a text of a system message table reads as, given its
// inserts in order: "%1" to "%99" (with or without a "!format!" after them)
// take the insert of that number, and one with none given is dropped with the
// blank before it; the escapes "%n", "%r", "%t" become blanks and "%%", "%.",
// "%!", "% " their second character; "%0" ends the text. Line breaks become
// blanks, and the blanks, full stop and separators at the end are dropped. Portable;
// used by the Windows side on FormatMessage's texts.
std::string linha_de_mensagem(std::string_view modelo, const std::vector<std::string>& insercoes = {});

}
