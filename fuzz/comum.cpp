#include "comum.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace velmoria::fuzz {

bool utf8_por_tabela(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* fim = p + bytes.size();
    const auto em = [](unsigned char c, unsigned char de, unsigned char ate) { return c >= de && c <= ate; };
    while (p < fim) {
        const unsigned char c = *p;
        std::size_t n = 0;
        unsigned char de = 0x80, ate = 0xBF;
        if (c <= 0x7F) {
            n = 0;
        } else if (em(c, 0xC2, 0xDF)) {
            n = 1;
        } else if (c == 0xE0) {
            n = 2, de = 0xA0;
        } else if (em(c, 0xE1, 0xEC) || em(c, 0xEE, 0xEF)) {
            n = 2;
        } else if (c == 0xED) {
            n = 2, ate = 0x9F;
        } else if (c == 0xF0) {
            n = 3, de = 0x90;
        } else if (em(c, 0xF1, 0xF3)) {
            n = 3;
        } else if (c == 0xF4) {
            n = 3, ate = 0x8F;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(fim - p) < n + 1)
            return false;
        // Only the second byte has a narrowed range; the others are plain continuations.
        if (n >= 1 && !em(p[1], de, ate))
            return false;
        for (std::size_t k = 2; k <= n; ++k)
            if (!em(p[k], 0x80, 0xBF))
                return false;
        p += n + 1;
    }
    return true;
}

namespace {

    struct Rascunho {
        std::filesystem::path caminho;

        Rascunho()
        {
            std::error_code erro;
            std::filesystem::path raiz;
            if (const char* dada = std::getenv("VELMORIA_FUZZ_RASCUNHO"); dada && *dada)
                raiz = dada;
            else if (std::filesystem::is_directory("/dev/shm", erro))
                raiz = "/dev/shm";
            else
                raiz = std::filesystem::temp_directory_path();
            caminho = raiz / ("velmoria-fuzz-" + std::to_string(::getpid()));
            std::filesystem::remove_all(caminho, erro);
            std::filesystem::create_directories(caminho);
        }

        ~Rascunho()
        {
            std::error_code erro;
            std::filesystem::remove_all(caminho, erro);
        }
    };

}

const std::filesystem::path& pasta_de_rascunho()
{
    static const Rascunho rascunho;
    return rascunho.caminho;
}

}
