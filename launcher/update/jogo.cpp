#include "update/jogo.h"

#include "platform/arquivos.h"
#include "platform/falhas.h"
#include "platform/processo.h"
#include "platform/utf8.h"
#include "ler_arquivo.h"
#include "update/pastas.h"

#include <string_view>
#include <system_error>

namespace velmoria {

namespace {

constexpr std::string_view CONFIGURACAO = "server_config.txt";

}

void _copiar_configuracao(const std::filesystem::path& base, const std::filesystem::path& jogo)
{
    const auto de = base / caminho_utf8(CONFIGURACAO);
    const auto para = jogo.parent_path() / caminho_utf8(CONFIGURACAO);
    std::error_code erro;
    if (!std::filesystem::is_regular_file(de, erro))
        return;

    const auto conteudo = _ler_arquivo(de);
    if (!conteudo)
        return;
    // Opened only once the source is whole in memory, so a source that cannot be
    // read never empties an earlier copy.
    try {
        plataforma::ArquivoGravado destino(para);
        destino.escrever(*conteudo);
        destino.fechar();
    } catch (const FalhaArquivo&) {
    }
}

void abrir_jogo(const std::filesystem::path& jogo)
{
    try {
        _copiar_configuracao(pasta_base(), jogo);
    } catch (const FalhaArquivo&) {
        // pasta_base() that cannot be worked out: the copy is skipped like any
        // other file-system failure.
    }
    plataforma::iniciar_processo(jogo, jogo.parent_path());
}

}
