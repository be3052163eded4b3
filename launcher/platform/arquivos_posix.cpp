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
    [[noreturn]] void falhar_nao_comum(const std::filesystem::path& caminho)
    {
        throw FalhaArquivo(texto_utf8(caminho) + ": nao e um arquivo comum");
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

void escrever_tudo(std::intptr_t arquivo, std::span<const char> dados, const std::filesystem::path& alvo)
{
    while (!dados.empty()) {
        const ssize_t n = ::write(static_cast<int>(arquivo), dados.data(), dados.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            falhar(alvo, errno);
        }
        dados = dados.subspan(static_cast<std::size_t>(n));
    }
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

ArquivoGravado::ArquivoGravado(const std::filesystem::path& caminho)
    : m_caminho(caminho)
{
    // O_NOFOLLOW: a link in the file's place fails to open, and goes. O_NONBLOCK:
    // a FIFO without a reader fails at once instead of waiting for one.
    constexpr int MODOS = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(caminho.c_str(), MODOS, 0666);
    if (fd < 0 && errno == ELOOP && eh_link(caminho)) {
        remover_arquivo(caminho);
        fd = ::open(caminho.c_str(), MODOS | O_EXCL, 0666);
    }
    if (fd < 0 && errno == ENXIO)
        falhar_nao_comum(caminho);
    if (fd < 0)
        falhar(caminho, errno);
    struct stat estado {};
    if (::fstat(fd, &estado) != 0 || !S_ISREG(estado.st_mode)) {
        ::close(fd);
        falhar_nao_comum(caminho);
    }
    // Only a regular file is emptied, and its writes block as usual again.
    if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int erro = errno;
        ::close(fd);
        falhar(caminho, erro);
    }
    m_arquivo = fd;
}

ArquivoGravado::~ArquivoGravado()
{
    if (m_arquivo >= 0)
        ::close(static_cast<int>(m_arquivo));
}

void ArquivoGravado::fechar()
{
    const int fd = static_cast<int>(m_arquivo);
    m_arquivo = -1;
    if (::close(fd) != 0)
        falhar(m_caminho, errno);
}

std::optional<std::string> ler_arquivo_comum(const std::filesystem::path& caminho)
{
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> conteudo;
    struct stat estado {};
    if (::fstat(fd, &estado) == 0 && S_ISREG(estado.st_mode)) {
        conteudo.emplace();
        conteudo->reserve(static_cast<std::size_t>(estado.st_size));
        char bloco[65536];
        for (;;) {
            const ssize_t n = ::read(fd, bloco, sizeof bloco);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                conteudo.reset();
            if (n <= 0)
                break;
            conteudo->append(bloco, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return conteudo;
}

bool eh_link(const std::filesystem::path& caminho) noexcept
{
    struct stat estado {};
    return ::lstat(caminho.c_str(), &estado) == 0 && S_ISLNK(estado.st_mode);
}

void remover_arquivo(const std::filesystem::path& caminho)
{
    if (::unlink(caminho.c_str()) != 0 && errno != ENOENT)
        falhar(caminho, errno);
}

void renomear(const std::filesystem::path& de, const std::filesystem::path& para)
{
    if (::rename(de.c_str(), para.c_str()) != 0)
        falhar(de, errno);
}

}
