#include "platform/arquivos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "arquivos_sistema.h"
#include "platform/falhas.h"
#include "platform/utf8.h"

namespace velmoria::plataforma {

namespace {
    [[noreturn]] void falhar(const std::filesystem::path& alvo, int erro)
    {
        throw FalhaArquivo(texto_utf8(alvo) + ": " + std::strerror(erro));
    }
}

std::optional<std::intptr_t> criar_exclusivo(const std::filesystem::path& caminho, const std::filesystem::path& alvo)
{
    // O_EXCL fails on any entry of that name, a link included, so nothing is followed.
    const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    if (errno == EEXIST)
        return std::nullopt;
    falhar(alvo, errno);
}

bool mesmo_volume(const std::filesystem::path& uma, const std::filesystem::path& outra)
{
    struct stat a {};
    struct stat b {};
    if (::stat(uma.c_str(), &a) != 0 || ::stat(outra.c_str(), &b) != 0)
        return true;
    return a.st_dev == b.st_dev;
}

ArquivoNovo::~ArquivoNovo()
{
    if (m_arquivo >= 0) {
        ::close(static_cast<int>(m_arquivo));
        ::unlink(m_temporario.c_str());
    }
}

void ArquivoNovo::escrever(std::span<const char> dados)
{
    while (!dados.empty()) {
        const ssize_t n = ::write(static_cast<int>(m_arquivo), dados.data(), dados.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            falhar(m_alvo, errno);
        }
        dados = dados.subspan(static_cast<std::size_t>(n));
    }
}

void ArquivoNovo::concluir(std::optional<std::uint32_t> modo, Durabilidade durabilidade)
{
    const int fd = static_cast<int>(m_arquivo);
    mode_t bits = 0644;
    if (modo) {
        bits = static_cast<mode_t>(*modo & 0777);
    } else {
        // A folder in the target's place is left to the rename, which refuses it.
        struct stat atual {};
        if (::stat(m_alvo.c_str(), &atual) == 0 && S_ISREG(atual.st_mode))
            bits = atual.st_mode & 07777;
    }
    if (::fchmod(fd, bits) != 0 || (durabilidade == Durabilidade::no_disco && ::fsync(fd) != 0))
        falhar(m_alvo, errno);
    m_arquivo = -1;
    const int fechou = ::close(fd);
    const int erro_fechar = errno;
    if (fechou != 0 || ::rename(m_temporario.c_str(), m_alvo.c_str()) != 0) {
        const int erro = fechou != 0 ? erro_fechar : errno;
        ::unlink(m_temporario.c_str());
        falhar(m_alvo, erro);
    }
    if (durabilidade == Durabilidade::comum)
        return;
    // Makes the rename itself durable. The new content is in place by now, so a
    // failure here is not reported as a failed replace.
    const auto pasta = m_alvo.has_parent_path() ? m_alvo.parent_path() : std::filesystem::path(".");
    const int fd_pasta = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_pasta >= 0) {
        ::fsync(fd_pasta);
        ::close(fd_pasta);
    }
}

}
