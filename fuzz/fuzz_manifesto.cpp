// The manifest as the update run reads it: bytes from the network become a
// JSON value or one of the defined failures, and a value of any shape becomes
// the run's release name, packages and pending list or a shape failure.
#include "comum.h"

#include "platform/falhas.h"
#include "platform/utf8.h"
#include "update/falhas_trabalho.h"
#include "update/json.h"
#include "update/manifesto.h"
#include "update/pacotes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace velmoria;

namespace {

void ler_entradas(const Json& manifesto)
{
    const std::string tag = _tag(manifesto);
    constexpr std::string_view brancos = " \t\n\r\f\v";
    fuzz::exigir(tag.empty() || (brancos.find(tag.front()) == std::string_view::npos && brancos.find(tag.back()) == std::string_view::npos),
        "a versao sai sem brancos nas pontas");
    const Json pacotes = _pacotes(manifesto);
    fuzz::exigir(pacotes.is_object(), "pacotes e sempre um objeto");
    // Against an empty record every entry with a non-null sha256 is pending.
    const auto pendentes = _pendentes(pacotes, Json::object());
    for (std::size_t i = 1; i < pendentes.size(); ++i)
        fuzz::exigir(pendentes[i - 1].first < pendentes[i].first, "pendentes em ordem crescente de nome");
    for (const auto& [nome, info] : pendentes) {
        fuzz::exigir(!info.at("sha256").is_null(), "so um sha256 nao nulo fica pendente diante de um registro vazio");
        (void)_arquivo_citado(info);
        try {
            (void)_url_do_pacote(info);
        } catch (const FalhaFormato&) {
        }
        try {
            const auto local = _nome_local(info);
            const std::string texto = texto_utf8(local);
            fuzz::exigir(!texto.empty() && texto != "." && texto != "..", "o nome local nomeia um arquivo");
            fuzz::exigir(texto.find_first_of("/\\") == std::string::npos, "o nome local nao tem partes de pasta");
            fuzz::exigir(local.filename() == local, "o nome local e um so componente");
        } catch (const FalhaFormato&) {
        } catch (const FalhaArquivo&) {
        }
    }
}

// The library's own reader as the reference of the grammar and of the
// repeated-key rule; it differs only where ours keeps what it cannot: a number
// beyond a double, and nesting past our limit. It also takes a NUL byte for
// the end of the text, so such texts are left out.
void concorda_com_a_biblioteca(std::string_view bytes, const Json* lido, std::string_view falha)
{
    if (!utf8_valido(bytes) || bytes.starts_with("\xEF\xBB\xBF") || bytes.find('\0') != std::string_view::npos)
        return;
    Json referencia;
    try {
        referencia = Json::parse(bytes.begin(), bytes.end(), nullptr, true, false);
    } catch (const nlohmann::json::parse_error&) {
        fuzz::exigir(lido == nullptr, "o que a biblioteca recusa nao e JSON");
        return;
    } catch (const nlohmann::json::out_of_range&) {
        return;
    }
    if (lido == nullptr) {
        fuzz::exigir(falha.find("aninhamento") != std::string_view::npos, "o que a biblioteca aceita so falha pelo aninhamento");
        return;
    }
    const auto escrito = escrever_json(*lido);
    fuzz::exigir(Json::parse(escrito) == referencia, "o valor lido e o da biblioteca, membros nos mesmos lugares");
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho)
{
    const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
    const bool utf8 = fuzz::utf8_por_tabela(bytes);
    fuzz::exigir(utf8 == utf8_valido(bytes), "as duas leituras de UTF-8 concordam");

    Json manifesto;
    try {
        manifesto = ler_json(bytes);
    } catch (const FalhaDecodificacao&) {
        fuzz::exigir(!utf8, "falha de decodificacao so para bytes que nao sao UTF-8");
        return 0;
    } catch (const FalhaJson& e) {
        fuzz::exigir(utf8, "bytes que nao sao UTF-8 sao falha de decodificacao, nao de sintaxe");
        const std::string_view texto = e.what();
        fuzz::exigir(texto.size() <= 200 && utf8_valido(texto), "o texto da falha e curto e UTF-8");
        for (const char c : texto)
            fuzz::exigir(static_cast<unsigned char>(c) >= 0x20, "o texto da falha e uma linha");
        concorda_com_a_biblioteca(bytes, nullptr, texto);
        return 0;
    }
    fuzz::exigir(utf8 && !bytes.starts_with("\xEF\xBB\xBF"), "so UTF-8 sem marca de ordem vira valor");
    concorda_com_a_biblioteca(bytes, &manifesto, {});

    try {
        ler_entradas(manifesto);
    } catch (const FalhaFormato&) {
        // A shape the run does not work with: a defined end, not a crash.
    }
    return 0;
}
