#include "platform/fontes.h"

#include "platform/falhas.h"
#include "texto_windows.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace velmoria::plataforma {

namespace {

constexpr wchar_t CHAVE_FONTES[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

struct Entrada {
    std::string face;
    std::filesystem::path arquivo;
};

std::string minusculas(std::string texto)
{
    for (auto& c : texto) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return texto;
}

std::filesystem::path pasta_fontes()
{
    std::wstring pasta(MAX_PATH, L'\0');
    const UINT n = GetWindowsDirectoryW(pasta.data(), static_cast<UINT>(pasta.size()));
    if (n == 0 || n >= pasta.size())
        return {};
    pasta.resize(n);
    return std::filesystem::path(pasta) / L"Fonts";
}

// The scalable fonts that one registry root lists, with files that exist.
// Per-user fonts (Windows 10 and later) hold full paths; the machine's hold
// file names in the Windows Fonts folder.
void ler_registro(HKEY raiz, const std::filesystem::path& fontes, std::vector<Entrada>& entradas)
{
    HKEY chave = nullptr;
    if (RegOpenKeyExW(raiz, CHAVE_FONTES, 0, KEY_READ, &chave) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t nome[16384];
        DWORD tamanho_nome = static_cast<DWORD>(std::size(nome));
        wchar_t dados[4096];
        DWORD tamanho_dados = sizeof(dados) - sizeof(wchar_t);
        DWORD tipo = 0;
        const LONG r = RegEnumValueW(chave, i, nome, &tamanho_nome, nullptr, &tipo, reinterpret_cast<BYTE*>(dados),
            &tamanho_dados);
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
            entradas.push_back({ minusculas(std::move(face)), arquivo });
    }
    RegCloseKey(chave);
}

const Entrada* procurar(const std::vector<Entrada>& entradas, const std::string& face)
{
    const auto procurada = minusculas(face);
    const auto it = std::find_if(entradas.begin(), entradas.end(), [&](const Entrada& e) { return e.face == procurada; });
    return it != entradas.end() ? &*it : nullptr;
}

// The family of the system's own interface font (Segoe UI from Windows Vista
// on, Tahoma before it and under Wine).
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
    std::vector<Entrada> entradas;
    const auto fontes = pasta_fontes();
    ler_registro(HKEY_CURRENT_USER, fontes, entradas);
    ler_registro(HKEY_LOCAL_MACHINE, fontes, entradas);

    const std::string estilo = negrito ? " Bold" : "";
    if (const auto* e = procurar(entradas, familia + estilo))
        return e->arquivo;

    // The default: the system's interface font, then the families every
    // Windows has, in the weight asked for and else in any.
    const std::string padroes[] = { familia_do_sistema(), "Tahoma", "Arial", "Microsoft Sans Serif", "Verdana" };
    for (const auto& padrao : padroes) {
        if (padrao.empty())
            continue;
        if (const auto* e = procurar(entradas, padrao + estilo))
            return e->arquivo;
        if (const auto* e = procurar(entradas, padrao))
            return e->arquivo;
    }

    // Last: the first scalable face by name, of the weight asked for and
    // upright when there is one (Wine without its own fonts lists only the
    // host's, such as DejaVu).
    const auto pontuacao = [&](const Entrada& e) {
        const bool bold = e.face.find(" bold") != std::string::npos;
        const bool inclinada = e.face.find("italic") != std::string::npos || e.face.find("oblique") != std::string::npos;
        return (bold == negrito ? 0 : 2) + (inclinada ? 1 : 0);
    };
    const auto melhor = std::min_element(entradas.begin(), entradas.end(), [&](const Entrada& a, const Entrada& b) {
        return std::pair(pontuacao(a), a.face) < std::pair(pontuacao(b), b.face);
    });
    if (melhor == entradas.end())
        throw FalhaArquivo("nenhuma fonte instalada para " + familia);
    return melhor->arquivo;
}

}
