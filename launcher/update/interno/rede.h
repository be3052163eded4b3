#pragma once

#include <cstddef>
#include <string_view>

namespace velmoria {

// The one request header of the launcher's own, on every request.
inline constexpr std::string_view AGENTE_HTTP = "Velmoria-Launcher";

// The largest block of a body held in memory at a time.
inline constexpr std::size_t TAMANHO_BLOCO = 262144;

}
