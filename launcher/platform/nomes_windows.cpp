#include "nomes.h"

#include <windows.h>

#include <climits>

namespace velmoria::plataforma {

// NTFS compares names through its table of upper-case forms, unit by unit; the
// invariant upper-casing of LCMapStringEx is the system's same simple mapping.
std::wstring chave_de_nome(const std::filesystem::path& caminho)
{
    std::wstring chave = caminho.native();
    if (chave.empty() || chave.size() > INT_MAX)
        return chave;
    const int tamanho = static_cast<int>(chave.size());
    // A simple mapping keeps the length; should the call fail, the name stays as it is.
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, caminho.c_str(), tamanho, chave.data(), tamanho, nullptr,
            nullptr, 0)
        != tamanho)
        return caminho.native();
    return chave;
}

}
