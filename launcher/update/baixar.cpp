#include "baixar.h"

#include "platform/arquivos.h"
#include "platform/falhas.h"
#include "platform/http.h"
#include "platform/utf8.h"
#include "rede.h"

#include <optional>
#include <system_error>
#include <vector>

namespace velmoria {

namespace {

std::string descrever(const std::filesystem::path& caminho, const std::error_code& erro)
{
    return texto_utf8(caminho) + ": " + erro.message();
}

}

std::filesystem::path _caminho_parcial(const std::filesystem::path& destino)
{
    const std::string nome = texto_utf8(destino.filename());
    std::string raiz = nome;
    const auto ponto = nome.rfind('.');
    if (ponto != std::string::npos) {
        const std::string antes = nome.substr(0, ponto);
        if (antes.find_first_not_of('.') != std::string::npos)
            raiz = antes;
    }
    return destino.parent_path() / caminho_utf8(raiz + ".parcial");
}

void _baixar_para(const std::string& url, const std::filesystem::path& destino, EstadoLauncher& estado,
    std::chrono::milliseconds prazo)
{
    const auto parcial = _caminho_parcial(destino);
    // A leftover link under the temporary name goes and the file is made afresh;
    // a FIFO or a device there is refused, never waited on.
    std::optional<plataforma::ArquivoGravado> arquivo;
    // The client may hand the body over in pieces much smaller than a block
    // (libcurl chops it into 16 KiB when it reads to the end itself); the file
    // still gets whole blocks, or its pages come back slowly to the digest.
    std::vector<char> pendente;
    pendente.reserve(TAMANHO_BLOCO);
    const auto gravar_pendente = [&] {
        arquivo->escrever(pendente);
        pendente.clear();
    };
    std::int64_t total = 0;
    std::int64_t baixado = 0;

    const auto abrir = [&] { arquivo.emplace(parcial); };

    plataforma::http_get(
        { url, std::string(AGENTE_HTTP), prazo, TAMANHO_BLOCO },
        [&](const plataforma::CabecalhoResposta& cabecalho) {
            // Only a successful response with its headers creates or truncates the
            // temporary file; a failed request leaves an earlier one as it was.
            total = cabecalho.tamanho.value_or(0);
            abrir();
        },
        [&](std::span<const char> bloco) {
            if (bloco.empty())
                return;
            if (pendente.empty() && bloco.size() >= TAMANHO_BLOCO) {
                arquivo->escrever(bloco);
            } else {
                pendente.insert(pendente.end(), bloco.begin(), bloco.end());
                if (pendente.size() >= TAMANHO_BLOCO)
                    gravar_pendente();
            }
            baixado += static_cast<std::int64_t>(bloco.size());
            if (total > 0)
                estado.progresso.guardar(static_cast<double>(baixado) / static_cast<double>(total));
        });

    if (!arquivo)
        abrir();
    gravar_pendente();
    arquivo->fechar();

    std::error_code erro;
    const auto situacao = std::filesystem::symlink_status(destino, erro);
    if (erro && erro != std::errc::no_such_file_or_directory)
        throw FalhaArquivo(descrever(destino, erro));
    if (std::filesystem::is_directory(situacao))
        throw FalhaArquivo(texto_utf8(destino) + ": ha uma pasta com esse nome");
    if (std::filesystem::exists(situacao))
        plataforma::remover_arquivo(destino);
    plataforma::renomear(parcial, destino);
}

}
