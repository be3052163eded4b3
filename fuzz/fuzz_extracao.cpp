// The extractor on archives from the network: whatever the bytes, it ends in
// one of its defined failures or a success, writes nothing outside the target
// folder, makes no links, and leaves none of its own temporary files behind.
#include "comum.h"

#include "platform/falhas.h"
#include "platform/zip.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

using namespace velmoria;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho)
{
    // pasta/arquivo.zip beside pasta/alvo and the folder of the temporary files:
    // the only three entries pasta may hold.
    const auto pasta = fuzz::pasta_de_rascunho() / "caixa";
    const auto arquivo = pasta / "arquivo.zip";
    const auto alvo = pasta / "alvo";
    const auto temporarios = pasta / "temporarios";
    std::error_code erro;
    fs::remove_all(pasta, erro);
    fs::create_directories(alvo);
    fs::create_directories(temporarios);
    {
        std::ofstream saida(arquivo, std::ios::binary);
        saida.write(reinterpret_cast<const char*>(dados), static_cast<std::streamsize>(tamanho));
        fuzz::exigir(static_cast<bool>(saida), "o rascunho aceita a entrada");
    }

    try {
        plataforma::extrair_zip(arquivo, alvo, temporarios);
    } catch (const FalhaZip&) {
    } catch (const FalhaMetodoZip&) {
    } catch (const FalhaArquivo&) {
    } catch (const std::bad_alloc&) {
        // libzip's own out-of-memory report, for sizes an archive claims.
    }

    std::size_t entradas = 0;
    for (const auto& entrada : fs::directory_iterator(pasta)) {
        ++entradas;
        fuzz::exigir(entrada.path() == arquivo || entrada.path() == alvo || entrada.path() == temporarios,
            "nada fora da pasta de destino");
    }
    fuzz::exigir(entradas == 3, "o arquivo e as pastas continuam la");
    fuzz::exigir(fs::is_empty(temporarios), "nenhum temporario fica para tras");
    fuzz::exigir(fs::is_directory(fs::symlink_status(alvo)), "a pasta de destino continua uma pasta");
    for (auto it = fs::recursive_directory_iterator(alvo); it != fs::recursive_directory_iterator(); ++it) {
        const auto situacao = it->symlink_status();
        fuzz::exigir(!fs::is_symlink(situacao), "nenhum link simbolico e criado");
        fuzz::exigir(fs::is_directory(situacao) || fs::is_regular_file(situacao), "so pastas e arquivos comuns");
    }
    return 0;
}
