#include "texto_windows.h"

#include "platform/falhas.h"
#include "mensagem_sistema.h"

#include <limits>

namespace velmoria::plataforma {

std::wstring utf16(std::string_view texto)
{
    if (texto.empty())
        return {};
    if (texto.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw FalhaDecodificacao("texto longo demais");
    const int n = static_cast<int>(texto.size());
    const int tamanho = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, texto.data(), n, nullptr, 0);
    if (tamanho <= 0)
        throw FalhaDecodificacao("texto que nao e UTF-8");
    std::wstring resultado(static_cast<std::size_t>(tamanho), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, texto.data(), n, resultado.data(), tamanho);
    return resultado;
}

std::string utf8(std::wstring_view texto)
{
    if (texto.empty())
        return {};
    const int n = static_cast<int>(texto.size());
    const int tamanho = WideCharToMultiByte(CP_UTF8, 0, texto.data(), n, nullptr, 0, nullptr, nullptr);
    if (tamanho <= 0)
        return {};
    std::string resultado(static_cast<std::size_t>(tamanho), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto.data(), n, resultado.data(), tamanho, nullptr, nullptr);
    return resultado;
}

std::string descricao_erro(DWORD codigo, const std::vector<std::string>& insercoes, HMODULE modulo)
{
    wchar_t* buffer = nullptr;
    DWORD origem = FORMAT_MESSAGE_FROM_SYSTEM;
    if (modulo != nullptr)
        origem |= FORMAT_MESSAGE_FROM_HMODULE;
    // The inserts are left in the text and filled by linha_de_mensagem: the
    // table does not say how many a text has, and a missing one would make
    // FormatMessage read past its arguments.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | origem, modulo,
        codigo, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const std::wstring texto = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
    if (buffer != nullptr)
        LocalFree(buffer);
    const auto linha = linha_de_mensagem(utf8(texto), insercoes);
    const auto numero = std::to_string(codigo);
    if (linha.empty())
        return "erro " + numero;
    return linha + " (" + numero + ")";
}

std::string descricao_erro(DWORD codigo, HMODULE modulo)
{
    return descricao_erro(codigo, {}, modulo);
}

}
