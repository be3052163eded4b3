#include "platform/falhas.h"
#include "texto_windows.h"
#include "platform/utf8.h"
#include "zip_abrir.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace velmoria::plataforma {

zip_t* abrir_zip(const std::filesystem::path& arquivo)
{
    // The wide-character source: the path never passes through the ANSI code page.
    zip_error_t erro;
    zip_error_init(&erro);
    zip_source_t* fonte = zip_source_win32w_create(arquivo.c_str(), 0, -1, &erro);
    if (fonte == nullptr)
        lancar_erro_zip(&erro, texto_utf8(arquivo));
    zip_t* zip = zip_open_from_source(fonte, ZIP_RDONLY, &erro);
    if (zip == nullptr) {
        zip_source_free(fonte);
        lancar_erro_zip(&erro, texto_utf8(arquivo));
    }
    return zip;
}

namespace {

[[noreturn]] void falhar(const std::filesystem::path& alvo, const std::string& motivo)
{
    throw FalhaArquivo(texto_utf8(alvo) + ": " + motivo);
}

[[noreturn]] void falhar_errno(const std::filesystem::path& alvo, int erro)
{
    falhar(alvo, std::strerror(erro));
}

}

ArquivoNovo::ArquivoNovo(const std::filesystem::path& alvo)
    : m_alvo(alvo)
{
    static std::atomic<unsigned> contador { 0 };
    // A new name each try; _O_EXCL makes sure the file is ours alone.
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        const auto nome = L".velmoria-" + std::to_wstring(GetCurrentProcessId()) + L"-"
            + std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(contador++);
        const auto temporario = alvo.parent_path() / nome;
        m_fd = _wopen(temporario.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (m_fd >= 0) {
            m_temporario = texto_utf8(temporario);
            return;
        }
        if (errno != EEXIST)
            break;
    }
    falhar_errno(m_alvo, errno);
}

ArquivoNovo::~ArquivoNovo()
{
    if (m_fd >= 0) {
        _close(m_fd);
        DeleteFileW(caminho_utf8(m_temporario).c_str());
    }
}

void ArquivoNovo::escrever(std::span<const char> dados)
{
    while (!dados.empty()) {
        const unsigned parte = static_cast<unsigned>(std::min<std::size_t>(dados.size(), 1u << 30));
        const int n = _write(m_fd, dados.data(), parte);
        if (n < 0)
            falhar_errno(m_alvo, errno);
        dados = dados.subspan(static_cast<std::size_t>(n));
    }
}

// Windows has no owner/group/other bits: the recorded mode is not applied.
void ArquivoNovo::concluir(std::uint32_t)
{
    const int fd = m_fd;
    m_fd = -1;
    const auto temporario = caminho_utf8(m_temporario);
    if (_close(fd) != 0) {
        const int erro = errno;
        DeleteFileW(temporario.c_str());
        falhar_errno(m_alvo, erro);
    }
    // A rename replaces the target itself, also when it is a link.
    if (!MoveFileExW(temporario.c_str(), m_alvo.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD erro = GetLastError();
        DeleteFileW(temporario.c_str());
        falhar(m_alvo, descricao_erro(erro));
    }
}

void aplicar_modo_pasta(const std::filesystem::path&, std::uint32_t)
{
}

}
