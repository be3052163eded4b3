#include "zip_teste.h"

#include "platform/zip.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>

namespace velmoria::teste {

namespace fs = std::filesystem;

void extrair(const fs::path& arquivo, const fs::path& destino)
{
    const auto temporarios = destino / "_baixando";
    fs::create_directories(temporarios);
    struct Conferir {
        const fs::path& pasta;
        ~Conferir()
        {
            EXPECT_TRUE(fs::is_empty(pasta)) << "temporarios deixados em " << pasta;
            std::error_code erro;
            fs::remove_all(pasta, erro);
        }
    } conferir { temporarios };
    plataforma::extrair_zip(arquivo, destino, temporarios);
}

std::map<std::string, std::string> arvore(const fs::path& raiz)
{
    std::map<std::string, std::string> tudo;
    for (const auto& e : fs::recursive_directory_iterator(raiz)) {
        const auto relativo = fs::relative(e.path(), raiz).generic_u8string();
        const std::string nome(relativo.begin(), relativo.end());
        if (e.is_symlink())
            tudo[nome] = "<link>";
        else if (e.is_directory())
            tudo[nome] = "<pasta>";
        else
            tudo[nome] = teste::ler_arquivo(e.path());
    }
    return tudo;
}

unsigned modo(const fs::path& p) { return static_cast<unsigned>(fs::symlink_status(p).permissions()); }

}
