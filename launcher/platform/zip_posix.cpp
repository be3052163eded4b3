#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/falhas.h"
#include "platform/utf8.h"
#include "zip_abrir.h"

namespace velmoria::plataforma {

LeituraZip::LeituraZip(const std::filesystem::path& arquivo)
{
    const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat estado {};
    if (fd < 0 || ::fstat(fd, &estado) != 0) {
        const int erro = errno;
        if (fd >= 0)
            ::close(fd);
        throw FalhaArquivo(texto_utf8(arquivo) + ": " + std::strerror(erro));
    }
    m_arquivo = fd;
    m_tamanho = static_cast<std::uint64_t>(estado.st_size);
}

LeituraZip::~LeituraZip() { ::close(static_cast<int>(m_arquivo)); }

std::int64_t LeituraZip::ler(std::uint64_t onde, void* destino, std::size_t n, int& erro) const
{
    auto* saida = static_cast<char*>(destino);
    std::size_t lidos = 0;
    while (lidos < n) {
        const ssize_t r = ::pread(static_cast<int>(m_arquivo), saida + lidos, n - lidos, static_cast<off_t>(onde + lidos));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            erro = errno;
            return -1;
        }
        if (r == 0)
            break;
        lidos += static_cast<std::size_t>(r);
    }
    return static_cast<std::int64_t>(lidos);
}

namespace {
    [[noreturn]] void falhar(const std::filesystem::path& alvo, int erro)
    {
        throw FalhaArquivo(texto_utf8(alvo) + ": " + std::strerror(erro));
    }
}

void aplicar_modo_pasta(const std::filesystem::path& pasta, std::uint32_t modo)
{
    // A link the player put there for a folder leads elsewhere; that place is not ours to change.
    struct stat estado {};
    if (::lstat(pasta.c_str(), &estado) == 0 && S_ISLNK(estado.st_mode))
        return;
    if (::chmod(pasta.c_str(), static_cast<mode_t>((modo & 0777) | S_IRWXU)) != 0)
        falhar(pasta, errno);
}

}
