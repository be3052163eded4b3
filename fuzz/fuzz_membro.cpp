// The member-path sanitiser: whatever name an archive carries, what comes out
// is a relative path of plain components that stays under the root it is
// joined to, here and on Windows alike.
#include "comum.h"

#include "platform/zip.h"
#include "platform/utf8.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace velmoria;

namespace {

// What Windows' path rules take for a root name when joining: a component whose
// second UTF-16 unit is ':' ("C:x", and as well "1:x" or "\xC3\xA9:x"), which
// replaces everything joined before it. Only well-formed text reaches Windows.
bool parece_unidade(std::string_view componente)
{
    if (!fuzz::utf8_por_tabela(componente) || componente.empty())
        return false;
    const auto c = static_cast<unsigned char>(componente[0]);
    if (c >= 0xF0)
        return false; // two UTF-16 units: the ':' would come third
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
    return componente.size() > n && componente[n] == ':';
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho)
{
    const std::string_view nome(reinterpret_cast<const char*>(dados), tamanho);
    const auto caminho = plataforma::caminho_membro_seguro(nome);
    if (!caminho)
        return 0;

    fuzz::exigir(!caminho->empty(), "um caminho devolvido nao e vazio");
    fuzz::exigir(caminho->is_relative() && !caminho->has_root_name() && !caminho->has_root_directory(),
        "o caminho e relativo, sem unidade nem raiz");
    for (const auto& parte : *caminho) {
        const std::string texto = texto_utf8(parte);
        fuzz::exigir(!texto.empty() && texto != "." && texto != "..", "nenhum componente vazio, . ou ..");
        fuzz::exigir(texto.find_first_of("/\\") == std::string::npos, "nenhum separador dentro de um componente");
        fuzz::exigir(!parece_unidade(texto), "nenhum componente comeca por uma unidade");
    }

    const std::filesystem::path raiz = "/raiz/Velmoria";
    const auto junto = (raiz / *caminho).lexically_normal();
    const auto relativo = junto.lexically_relative(raiz);
    fuzz::exigir(!relativo.empty() && *relativo.begin() != "..", "o caminho fica sob a raiz");

    // Sanitising the result again changes nothing.
    const auto de_novo = plataforma::caminho_membro_seguro(texto_utf8(*caminho));
    fuzz::exigir(de_novo && *de_novo == *caminho, "limpar de novo nao muda o caminho");
    return 0;
}
