#include "platform/utf8.h"
#include "zip_abrir.h"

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

void aplicar_modo_pasta(const std::filesystem::path&, std::uint32_t)
{
}

}
