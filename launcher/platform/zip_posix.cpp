#include <fcntl.h>
#include <sys/stat.h>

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
