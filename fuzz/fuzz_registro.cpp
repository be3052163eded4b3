// The installed-state record on disk: whatever bytes lie in instalado.json read
// as a value (or fail only as bytes that are not UTF-8), and what the launcher
// writes back is one line of printable ASCII that reads back as the same value,
// members in the same order.
#include "comum.h"

#include "platform/falhas.h"
#include "update/json.h"
#include "update/manifesto.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

using namespace velmoria;

namespace {

void gravar(const std::filesystem::path& caminho, std::string_view bytes)
{
    std::ofstream arquivo(caminho, std::ios::binary | std::ios::trunc);
    arquivo.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    fuzz::exigir(static_cast<bool>(arquivo), "o rascunho aceita a entrada");
}

std::string ler(const std::filesystem::path& caminho)
{
    std::ifstream arquivo(caminho, std::ios::binary);
    return { std::istreambuf_iterator<char>(arquivo), std::istreambuf_iterator<char>() };
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho)
{
    const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
    const auto& base = fuzz::pasta_de_rascunho();
    const auto arquivo = base / "instalado.json";
    gravar(arquivo, bytes);

    Json lido;
    try {
        lido = _estado_instalado(base);
    } catch (const FalhaDecodificacao&) {
        fuzz::exigir(!fuzz::utf8_por_tabela(bytes), "so bytes que nao sao UTF-8 fazem a leitura falhar");
        return 0;
    }
    // The reader's fallback: what is not one JSON value is an empty record.
    try {
        fuzz::exigir(lido == ler_json(bytes), "o registro lido e o valor do texto");
    } catch (const FalhaJson&) {
        fuzz::exigir(lido == Json::object(), "um texto que nao e JSON e um registro vazio");
    }

    const auto temporarios = base / "_baixando";
    std::filesystem::create_directories(temporarios);
    _gravar_estado(base, lido, temporarios);
    const std::string escrito = ler(arquivo);
    for (const char c : escrito)
        fuzz::exigir(c >= 0x20 && c <= 0x7E, "o registro gravado e ASCII imprimivel numa linha");
    const Json relido = _estado_instalado(base);
    fuzz::exigir(relido == lido, "o registro gravado se le de volta igual, na mesma ordem");
    fuzz::exigir(escrever_json(relido) == escrito, "gravar o que se leu de volta da os mesmos bytes");
    return 0;
}
