#include "platform/executavel.h"

#include "platform/falhas.h"
#include "texto_windows.h"

namespace velmoria::plataforma {

std::filesystem::path caminho_executavel()
{
    // The manifest makes the process long-path aware, so the path may exceed
    // MAX_PATH: grow the buffer until the whole path fits.
    std::wstring caminho(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
        if (n == 0)
            throw FalhaArquivo("caminho do executavel: " + descricao_erro(GetLastError()));
        if (n < caminho.size()) {
            caminho.resize(n);
            return std::filesystem::path(caminho);
        }
        if (caminho.size() >= 65536)
            throw FalhaArquivo("caminho do executavel longo demais");
        caminho.resize(caminho.size() * 2);
    }
}

}
