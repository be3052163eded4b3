#include "platform/arquivos.h"

#include "arquivos_sistema.h"
#include "platform/falhas.h"
#include "texto_windows.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cstddef>

namespace velmoria::plataforma {

namespace {

    [[noreturn]] void falhar(const std::filesystem::path& caminho, DWORD codigo)
    {
        throw FalhaArquivo(texto_utf8(caminho) + ": " + descricao_erro(codigo));
    }

    HANDLE identificador(std::intptr_t arquivo) { return reinterpret_cast<HANDLE>(arquivo); }

    // The volume's serial number; nullopt when the folder cannot be opened.
    std::optional<DWORD> volume_de(const std::filesystem::path& pasta)
    {
        // Backup semantics open a folder; a junction on the way is followed, as a rename would.
        HANDLE h = CreateFileW(pasta.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return std::nullopt;
        BY_HANDLE_FILE_INFORMATION info {};
        const bool leu = GetFileInformationByHandle(h, &info);
        CloseHandle(h);
        if (!leu)
            return std::nullopt;
        return info.dwVolumeSerialNumber;
    }

}

std::optional<std::intptr_t> criar_exclusivo(const std::filesystem::path& caminho, const std::filesystem::path& alvo)
{
    // CREATE_NEW fails on any entry of that name, a link included, so nothing is followed.
    HANDLE arquivo = CreateFileW(caminho.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (arquivo != INVALID_HANDLE_VALUE)
        return reinterpret_cast<std::intptr_t>(arquivo);
    const DWORD erro = GetLastError();
    if (erro == ERROR_FILE_EXISTS || erro == ERROR_ALREADY_EXISTS)
        return std::nullopt;
    falhar(alvo, erro);
}

bool mesmo_volume(const std::filesystem::path& uma, const std::filesystem::path& outra)
{
    const auto a = volume_de(uma);
    const auto b = volume_de(outra);
    return !a || !b || *a == *b;
}

ArquivoNovo::~ArquivoNovo()
{
    if (m_arquivo != -1) {
        CloseHandle(identificador(m_arquivo));
        DeleteFileW(m_temporario.c_str());
    }
}

void ArquivoNovo::escrever(std::span<const char> dados)
{
    while (!dados.empty()) {
        const DWORD parte = static_cast<DWORD>(std::min<std::size_t>(dados.size(), 1u << 30));
        DWORD escritos = 0;
        if (!WriteFile(identificador(m_arquivo), dados.data(), parte, &escritos, nullptr))
            falhar(m_alvo, GetLastError());
        dados = dados.subspan(escritos);
    }
}

// Windows has no owner/group/other bits: the mode is not applied.
void ArquivoNovo::concluir(std::optional<std::uint32_t>, Durabilidade durabilidade)
{
    HANDLE arquivo = identificador(m_arquivo);
    const bool duravel = durabilidade == Durabilidade::no_disco;
    if (duravel && !FlushFileBuffers(arquivo))
        falhar(m_alvo, GetLastError());
    m_arquivo = -1;
    DWORD erro = CloseHandle(arquivo) ? ERROR_SUCCESS : GetLastError();
    // A rename replaces the target itself, also when it is a link.
    const DWORD modos = MOVEFILE_REPLACE_EXISTING | (duravel ? MOVEFILE_WRITE_THROUGH : 0);
    if (erro == ERROR_SUCCESS && !MoveFileExW(m_temporario.c_str(), m_alvo.c_str(), modos))
        erro = GetLastError();
    if (erro != ERROR_SUCCESS) {
        DeleteFileW(m_temporario.c_str());
        falhar(m_alvo, erro);
    }
}

}
