#include "platform/ambiente.h"

#include "texto_windows.h"

namespace velmoria::plataforma {

std::optional<std::string> variavel_ambiente(const std::string& nome)
{
    const std::wstring nome_largo = utf16(nome);
    std::wstring valor(256, L'\0');
    for (;;) {
        // An empty value also returns 0; only the error code tells it from a missing one.
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(nome_largo.c_str(), valor.data(), static_cast<DWORD>(valor.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::string();
        }
        if (n < valor.size()) {
            valor.resize(n);
            return utf8(valor);
        }
        valor.resize(n);
    }
}

}
