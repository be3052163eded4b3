#pragma once

// Private to the *_windows.cpp files: the explicit conversions between the
// launcher's UTF-8 text and the UTF-16 of the wide Windows API, and the
// system's own description of an error code.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace velmoria::plataforma {

// Throws FalhaDecodificacao when the bytes are not UTF-8.
std::wstring utf16(std::string_view texto);

// Unpaired surrogates become U+FFFD.
std::string utf8(std::wstring_view texto);

// The system's one-line description of the code, from the module's message
// table when one is given (WinHTTP keeps its own), followed by the code. The
// text's inserts ("%1" ...) take the given texts in order; the others are dropped.
std::string descricao_erro(DWORD codigo, HMODULE modulo = nullptr);
std::string descricao_erro(DWORD codigo, const std::vector<std::string>& insercoes, HMODULE modulo = nullptr);

}
