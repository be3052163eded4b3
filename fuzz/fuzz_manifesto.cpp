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
        fuzz::exigir(std::string_view(e.what()).find('\n') == std::string_view::npos, "o texto da falha e uma linha");
        return 0;
    }
    fuzz::exigir(utf8 && !bytes.starts_with("\xEF\xBB\xBF"), "so UTF-8 sem marca de ordem vira valor");

    try {
        ler_entradas(manifesto);
    } catch (const FalhaFormato&) {
        // A shape the run does not work with: a defined end, not a crash.
    }
    return 0;
}
