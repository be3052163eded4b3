#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/falhas.h"
#include "platform/utf8.h"
#include "zip_abrir.h"

namespace velmoria::plataforma {

zip_source_t* abrir_fonte_zip(const std::filesystem::path& arquivo)
{
    zip_error_t erro;
    zip_error_init(&erro);
    zip_source_t* fonte = zip_source_file_create(arquivo.c_str(), 0, -1, &erro);
    if (!fonte)
        lancar_erro_zip(&erro, texto_utf8(arquivo));
    return fonte;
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
