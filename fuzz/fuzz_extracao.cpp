// The extractor on archives from the network: whatever the bytes, it ends in
// one of its defined failures or a success, writes nothing outside the target
// folder, makes no links, and leaves none of its own temporary files behind.
#include "comum.h"

#include "platform/falhas.h"
#include "platform/zip.h"

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

using namespace velmoria;
namespace fs = std::filesystem;

namespace {

// The paths the archive's own members and their folders take, so a member that
// happens to be named like the extractor's temporary files is not taken for one.
std::set<fs::path> caminhos_dos_membros(const fs::path& arquivo)
{
    std::set<fs::path> caminhos;
    int codigo = 0;
    zip_t* zip = zip_open(arquivo.c_str(), ZIP_RDONLY, &codigo);
    if (!zip)
        return caminhos;
    const zip_int64_t membros = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < membros; ++i)
        if (const char* nome = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS))
            if (const auto caminho = plataforma::caminho_membro_seguro(nome))
                for (auto p = *caminho; !p.empty(); p = p.parent_path())
                    caminhos.insert(p); // the member and the folders it makes
    zip_discard(zip);
    return caminhos;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho)
{
    // pasta/arquivo.zip beside pasta/alvo: the only two entries pasta may hold.
    const auto pasta = fuzz::pasta_de_rascunho() / "caixa";
    const auto arquivo = pasta / "arquivo.zip";
    const auto alvo = pasta / "alvo";
    std::error_code erro;
    fs::remove_all(pasta, erro);
    fs::create_directories(alvo);
    {
        std::ofstream saida(arquivo, std::ios::binary);
        saida.write(reinterpret_cast<const char*>(dados), static_cast<std::streamsize>(tamanho));
        fuzz::exigir(static_cast<bool>(saida), "o rascunho aceita a entrada");
    }

    const auto dos_membros = caminhos_dos_membros(arquivo);
    try {
        plataforma::extrair_zip(arquivo, alvo, alvo / "_baixando");
    } catch (const FalhaZip&) {
    } catch (const FalhaMetodoZip&) {
    } catch (const FalhaArquivo&) {
    } catch (const std::bad_alloc&) {
        // libzip's own out-of-memory report, for sizes an archive claims.
    }

    std::size_t entradas = 0;
    for (const auto& entrada : fs::directory_iterator(pasta)) {
        ++entradas;
        fuzz::exigir(entrada.path() == arquivo || entrada.path() == alvo, "nada fora da pasta de destino");
    }
    fuzz::exigir(entradas == 2, "o arquivo e a pasta de destino continuam la");
    fuzz::exigir(fs::is_directory(fs::symlink_status(alvo)), "a pasta de destino continua uma pasta");
    for (auto it = fs::recursive_directory_iterator(alvo); it != fs::recursive_directory_iterator(); ++it) {
        const auto situacao = it->symlink_status();
        fuzz::exigir(!fs::is_symlink(situacao), "nenhum link simbolico e criado");
        fuzz::exigir(fs::is_directory(situacao) || fs::is_regular_file(situacao), "so pastas e arquivos comuns");
        fuzz::exigir(!it->path().filename().string().starts_with(".velmoria-") || dos_membros.contains(it->path().lexically_relative(alvo)),
            "nenhum temporario fica para tras");
    }
    return 0;
}
