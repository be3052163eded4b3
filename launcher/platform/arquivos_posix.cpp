#include "platform/arquivos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/falhas.h"
#include "platform/utf8.h"

namespace velmoria::plataforma {

namespace {
    [[noreturn]] void falhar(const std::filesystem::path& destino, int erro)
    {
        throw FalhaArquivo(texto_utf8(destino) + ": " + std::strerror(erro));
    }
}

void substituir_arquivo(const std::filesystem::path& destino, std::string_view conteudo)
{
    const std::filesystem::path pasta = destino.has_parent_path() ? destino.parent_path() : std::filesystem::path(".");
    // The file keeps its permissions; a new one gets the usual 0644.
    mode_t modo = 0644;
    struct stat atual {};
    // A folder in destino's place is left to the rename, which refuses it.
    if (::stat(destino.c_str(), &atual) == 0 && S_ISREG(atual.st_mode))
        modo = atual.st_mode & 07777;

    std::string modelo = (pasta / ("." + destino.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(modelo.data(), O_CLOEXEC);
    if (fd < 0)
        falhar(destino, errno);
    const auto desistir = [&](int erro) {
        ::close(fd);
        ::unlink(modelo.c_str());
        falhar(destino, erro);
    };
    std::size_t escrito = 0;
    while (escrito < conteudo.size()) {
        const ssize_t n = ::write(fd, conteudo.data() + escrito, conteudo.size() - escrito);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            desistir(errno);
        }
        escrito += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, modo) != 0 || ::fsync(fd) != 0)
        desistir(errno);
    if (::close(fd) != 0) {
        const int erro = errno;
        ::unlink(modelo.c_str());
        falhar(destino, erro);
    }
    if (::rename(modelo.c_str(), destino.c_str()) != 0) {
        const int erro = errno;
        ::unlink(modelo.c_str());
        falhar(destino, erro);
    }
    // Makes the rename itself durable. The new content is in place by now, so a
    // failure here is not reported as a failed replace.
    const int fd_pasta = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_pasta >= 0) {
        ::fsync(fd_pasta);
        ::close(fd_pasta);
    }
}

}
