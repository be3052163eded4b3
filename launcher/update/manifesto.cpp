#include "update/manifesto.h"

#include "configuracao.h"
#include "platform/arquivos.h"
#include "platform/falhas.h"
#include "platform/http.h"
#include "platform/utf8.h"
#include "update/falhas_trabalho.h"
#include "ler_arquivo.h"
#include "rede.h"

#include <system_error>

namespace velmoria {

Json _consultar_manifesto(const Configuracao& configuracao)
{
    std::string corpo;
    plataforma::http_get(
        { configuracao.manifesto_url, std::string(AGENTE_HTTP), configuracao.prazo_manifesto, TAMANHO_BLOCO,
            plataforma::Rebaixamento::recusado },
        [](const plataforma::CabecalhoResposta&) {},
        [&corpo](std::span<const char> bloco) { corpo.append(bloco.data(), bloco.size()); });
    return ler_json(corpo);
}

Json _estado_instalado(const std::filesystem::path& base)
{
    const auto caminho = base / caminho_utf8(ARQ_ESTADO);
    std::error_code erro;
    if (!std::filesystem::is_regular_file(caminho, erro))
        return Json::object();
    const auto texto = _ler_arquivo(caminho);
    if (!texto)
        return Json::object();
    try {
        return ler_json(*texto);
    } catch (const FalhaJson&) {
        return Json::object();
    }
}

void _gravar_estado(const std::filesystem::path& base, const Json& instalado, const std::filesystem::path& pasta_temporaria)
{
    plataforma::substituir_arquivo(base / caminho_utf8(ARQ_ESTADO), escrever_json(instalado), pasta_temporaria);
}

std::string _tag(const Json& manifesto)
{
    if (!manifesto.is_object())
        throw FalhaFormato("o manifesto nao e um objeto JSON");
    const auto it = manifesto.find("versao");
    if (it == manifesto.end() || json_vazio(*it))
        return {};
    // Texts as they are; other values in their JSON form (7, 2.5, true, [1]).
    std::string texto = texto_json(*it);
    constexpr std::string_view brancos = " \t\n\r\f\v";
    const auto inicio = texto.find_first_not_of(brancos);
    if (inicio == std::string::npos)
        return {};
    const auto fim = texto.find_last_not_of(brancos);
    return texto.substr(inicio, fim - inicio + 1);
}

}
