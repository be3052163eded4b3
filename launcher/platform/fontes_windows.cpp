#include "platform/fontes.h"

#include "fontes_registro.h"
#include "texto_windows.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace velmoria::plataforma {

namespace {

constexpr wchar_t CHAVE_FONTES[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

struct FecharChave {
    void operator()(HKEY chave) const { RegCloseKey(chave); }
};
using Chave = std::unique_ptr<std::remove_pointer_t<HKEY>, FecharChave>;

// The machine's Fonts folder. On a Terminal Server GetWindowsDirectoryW may
// give a private folder of the user's; the system's Windows folder is the
// same for everyone.
std::filesystem::path pasta_fontes()
{
    std::wstring pasta(MAX_PATH, L'\0');
    for (;;) {
        const UINT n = GetSystemWindowsDirectoryW(pasta.data(), static_cast<UINT>(pasta.size()));
        if (n == 0)
            return {};
        if (n < pasta.size()) {
            pasta.resize(n);
            return std::filesystem::path(pasta) / L"Fonts";
        }
        pasta.resize(n);
    }
}

// The scalable fonts that one registry root lists, with files that exist.
// Per-user fonts (Windows 10 and later) hold full paths; the machine's hold
// file names in the Windows Fonts folder.
void ler_registro(HKEY raiz, const std::filesystem::path& fontes, std::vector<EntradaFonte>& entradas)
{
    HKEY aberta = nullptr;
    if (RegOpenKeyExW(raiz, CHAVE_FONTES, 0, KEY_READ, &aberta) != ERROR_SUCCESS)
        return;
    const Chave chave(aberta);
    for (DWORD i = 0;; ++i) {
        wchar_t nome[16384];
        DWORD tamanho_nome = static_cast<DWORD>(std::size(nome));
        wchar_t dados[4096];
        DWORD tamanho_dados = sizeof(dados) - sizeof(wchar_t);
        DWORD tipo = 0;
        const LONG r = RegEnumValueW(chave.get(), i, nome, &tamanho_nome, nullptr, &tipo,
            reinterpret_cast<BYTE*>(dados), &tamanho_dados);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS || (tipo != REG_SZ && tipo != REG_EXPAND_SZ))
            continue;
        std::wstring valor(dados, tamanho_dados / sizeof(wchar_t));
        while (!valor.empty() && valor.back() == L'\0')
            valor.pop_back();
        if (valor.empty())
            continue;
        std::filesystem::path arquivo(valor);
        if (arquivo.is_relative())
            arquivo = fontes / arquivo;
        const DWORD atributos = GetFileAttributesW(arquivo.c_str());
        if (atributos == INVALID_FILE_ATTRIBUTES || (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        for (auto& face : faces_de_entrada_fonte(utf8(std::wstring_view(nome, tamanho_nome))))
            entradas.push_back({ std::move(face), arquivo });
    }
}

// The family of the system's own interface font.
std::string familia_do_sistema()
{
    NONCLIENTMETRICSW metricas {};
    metricas.cbSize = sizeof(metricas);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metricas.cbSize, &metricas, 0))
        return {};
    return utf8(metricas.lfMessageFont.lfFaceName);
}

}

std::filesystem::path localizar_fonte(const std::string& familia, bool negrito)
{
    std::vector<EntradaFonte> entradas;
    const auto fontes = pasta_fontes();
    ler_registro(HKEY_CURRENT_USER, fontes, entradas);
    ler_registro(HKEY_LOCAL_MACHINE, fontes, entradas);
    return escolher_fonte(entradas, familia, negrito, familia_do_sistema());
}

}
