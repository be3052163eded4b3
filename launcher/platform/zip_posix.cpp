#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/falhas.h"
#include "platform/utf8.h"
#include "zip_abrir.h"

namespace velmoria::plataforma {

zip_t* abrir_zip(const std::filesystem::path& arquivo)
{
    int codigo = 0;
    zip_t* zip = zip_open(arquivo.c_str(), ZIP_RDONLY, &codigo);
    if (!zip) {
        zip_error_t erro;
        zip_error_init_with_code(&erro, codigo);
        lancar_erro_zip(&erro, texto_utf8(arquivo));
    }
    return zip;
}

namespace {
    [[noreturn]] void falhar(const std::filesystem::path& alvo, int erro)
    {
        throw FalhaArquivo(texto_utf8(alvo) + ": " + std::strerror(erro));
    }
}

ArquivoNovo::ArquivoNovo(const std::filesystem::path& alvo)
    : m_alvo(alvo)
    , m_temporario((alvo.parent_path() / ".velmoria-XXXXXX").native())
{
    // mkostemp creates with O_EXCL, so not even the temporary name follows a link.
    m_fd = ::mkostemp(m_temporario.data(), O_CLOEXEC);
    if (m_fd < 0)
        falhar(m_alvo, errno);
}

ArquivoNovo::~ArquivoNovo()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temporario.c_str());
    }
}

void ArquivoNovo::escrever(std::span<const char> dados)
{
    while (!dados.empty()) {
        const ssize_t n = ::write(m_fd, dados.data(), dados.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            falhar(m_alvo, errno);
        }
        dados = dados.subspan(static_cast<std::size_t>(n));
    }
}

void ArquivoNovo::concluir(std::uint32_t modo)
{
    if (::fchmod(m_fd, static_cast<mode_t>(modo & 0777)) != 0)
        falhar(m_alvo, errno);
    const int fd = m_fd;
    m_fd = -1;
    const int fechou = ::close(fd);
    const int erro_fechar = errno;
    if (fechou != 0 || ::rename(m_temporario.c_str(), m_alvo.c_str()) != 0) {
        const int erro = fechou != 0 ? erro_fechar : errno;
        ::unlink(m_temporario.c_str());
        falhar(m_alvo, erro);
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
