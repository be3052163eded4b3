#include "platform/arquivos.h"

#include "arquivos_sistema.h"
#include "platform/falhas.h"
#include "platform/utf8.h"
#include "texto_windows.h"

#include <algorithm>
#include <cstddef>

namespace velmoria::plataforma {

namespace {

    [[noreturn]] void falhar(const std::filesystem::path& caminho, DWORD codigo)
    {
        throw FalhaArquivo(texto_utf8(caminho) + ": " + descricao_erro(codigo));
    }

    HANDLE identificador(std::intptr_t arquivo) { return reinterpret_cast<HANDLE>(arquivo); }

    // A virus scanner or the search indexer opens a file just written, and for a
    // moment a rename over it, a replace or a delete is refused. Such a refusal
    // is tried again, waiting longer each time, about 3 s in all; the last try's
    // result stands, its code in GetLastError().
    template <class Operacao>
    bool com_novas_tentativas(Operacao operacao)
    {
        constexpr DWORD ESPERAS_MS[] = { 100, 200, 400, 800, 1500 };
        for (const DWORD espera : ESPERAS_MS) {
            if (operacao())
                return true;
            const DWORD erro = GetLastError();
            if (erro != ERROR_SHARING_VIOLATION && erro != ERROR_ACCESS_DENIED)
                return false;
            Sleep(espera);
        }
        return operacao();
    }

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

    [[noreturn]] void falhar_nao_comum(const std::filesystem::path& caminho)
    {
        throw FalhaArquivo(texto_utf8(caminho) + ": nao e um arquivo comum");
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

void escrever_tudo(std::intptr_t arquivo, std::span<const char> dados, const std::filesystem::path& alvo)
{
    while (!dados.empty()) {
        const DWORD parte = static_cast<DWORD>(std::min<std::size_t>(dados.size(), 1u << 30));
        DWORD escritos = 0;
        if (!WriteFile(identificador(arquivo), dados.data(), parte, &escritos, nullptr))
            falhar(alvo, GetLastError());
        dados = dados.subspan(escritos);
    }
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
    if (erro == ERROR_SUCCESS
        && !com_novas_tentativas([&] { return MoveFileExW(m_temporario.c_str(), m_alvo.c_str(), modos); }))
        erro = GetLastError();
    if (erro != ERROR_SUCCESS) {
        DeleteFileW(m_temporario.c_str());
        falhar(m_alvo, erro);
    }
}

ArquivoGravado::ArquivoGravado(const std::filesystem::path& caminho)
    : m_caminho(caminho)
{
    if (eh_link(caminho))
        remover_arquivo(caminho);
    HANDLE arquivo = CreateFileW(caminho.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (arquivo == INVALID_HANDLE_VALUE)
        falhar(caminho, GetLastError());
    if (GetFileType(arquivo) != FILE_TYPE_DISK) {
        CloseHandle(arquivo);
        falhar_nao_comum(caminho);
    }
    if (!SetEndOfFile(arquivo)) {
        const DWORD erro = GetLastError();
        CloseHandle(arquivo);
        falhar(caminho, erro);
    }
    m_arquivo = reinterpret_cast<std::intptr_t>(arquivo);
}

ArquivoGravado::~ArquivoGravado()
{
    if (m_arquivo != -1)
        CloseHandle(identificador(m_arquivo));
}

void ArquivoGravado::fechar()
{
    HANDLE arquivo = identificador(m_arquivo);
    m_arquivo = -1;
    if (!CloseHandle(arquivo))
        falhar(m_caminho, GetLastError());
}

std::optional<std::string> ler_arquivo_comum(const std::filesystem::path& caminho)
{
    HANDLE arquivo = CreateFileW(caminho.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (arquivo == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<std::string> conteudo;
    if (GetFileType(arquivo) == FILE_TYPE_DISK) {
        conteudo.emplace();
        char bloco[65536];
        for (;;) {
            DWORD lidos = 0;
            if (!ReadFile(arquivo, bloco, sizeof bloco, &lidos, nullptr)) {
                conteudo.reset();
                break;
            }
            if (lidos == 0)
                break;
            conteudo->append(bloco, lidos);
        }
    }
    CloseHandle(arquivo);
    return conteudo;
}

bool eh_link(const std::filesystem::path& caminho) noexcept
{
    const DWORD atributos = GetFileAttributesW(caminho.c_str());
    if (atributos == INVALID_FILE_ATTRIBUTES || !(atributos & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    // Other reparse points (a file kept in the cloud, a deduplicated one) are the file itself.
    WIN32_FIND_DATAW dados {};
    HANDLE busca = FindFirstFileW(caminho.c_str(), &dados);
    if (busca == INVALID_HANDLE_VALUE)
        return false;
    FindClose(busca);
    return dados.dwReserved0 == IO_REPARSE_TAG_SYMLINK || dados.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

void remover_arquivo(const std::filesystem::path& caminho)
{
    const DWORD atributos = GetFileAttributesW(caminho.c_str());
    if (atributos == INVALID_FILE_ATTRIBUTES) {
        const DWORD erro = GetLastError();
        if (erro == ERROR_FILE_NOT_FOUND || erro == ERROR_PATH_NOT_FOUND)
            return;
        falhar(caminho, erro);
    }
    // A link to a folder is a folder entry of its own: removing it leaves the target alone.
    const bool pasta = (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (pasta && !(atributos & FILE_ATTRIBUTE_REPARSE_POINT))
        throw FalhaArquivo(texto_utf8(caminho) + ": e uma pasta");
    const bool removido = com_novas_tentativas(
        [&] { return pasta ? RemoveDirectoryW(caminho.c_str()) : DeleteFileW(caminho.c_str()); });
    if (!removido && GetLastError() != ERROR_FILE_NOT_FOUND)
        falhar(caminho, GetLastError());
}

void renomear(const std::filesystem::path& de, const std::filesystem::path& para)
{
    if (!com_novas_tentativas([&] { return MoveFileExW(de.c_str(), para.c_str(), 0); }))
        falhar(de, GetLastError());
}

}
