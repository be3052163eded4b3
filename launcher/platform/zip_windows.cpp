#include "platform/falhas.h"
#include "platform/utf8.h"
#include "texto_windows.h"
#include "zip_abrir.h"

#include <algorithm>

namespace velmoria::plataforma {

LeituraZip::LeituraZip(const std::filesystem::path& arquivo)
{
    // The wide path: it never passes through the ANSI code page.
    HANDLE h = CreateFileW(arquivo.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER tamanho {};
    if (h == INVALID_HANDLE_VALUE || !GetFileSizeEx(h, &tamanho)) {
        const DWORD erro = GetLastError();
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        throw FalhaArquivo(texto_utf8(arquivo) + ": " + descricao_erro(erro));
    }
    m_arquivo = reinterpret_cast<std::intptr_t>(h);
    m_tamanho = static_cast<std::uint64_t>(tamanho.QuadPart);
}

LeituraZip::~LeituraZip() { CloseHandle(reinterpret_cast<HANDLE>(m_arquivo)); }

// Each read names its own offset, so threads sharing the handle never meet.
std::int64_t LeituraZip::ler(std::uint64_t onde, void* destino, std::size_t n, int& erro) const
{
    auto* saida = static_cast<char*>(destino);
    std::size_t lidos = 0;
    while (lidos < n) {
        OVERLAPPED posicao {};
        const std::uint64_t de = onde + lidos;
        posicao.Offset = static_cast<DWORD>(de & 0xFFFFFFFF);
        posicao.OffsetHigh = static_cast<DWORD>(de >> 32);
        const auto parte = static_cast<DWORD>(std::min<std::size_t>(n - lidos, 1u << 30));
        DWORD r = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(m_arquivo), saida + lidos, parte, &r, &posicao)) {
            const DWORD codigo = GetLastError();
            if (codigo == ERROR_HANDLE_EOF)
                break;
            erro = static_cast<int>(codigo);
            return -1;
        }
        if (r == 0)
            break;
        lidos += r;
    }
    return static_cast<std::int64_t>(lidos);
}

void aplicar_modo_pasta(const std::filesystem::path&, std::uint32_t)
{
}

}
