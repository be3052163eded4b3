#pragma once

#include <optional>
#include <string>

namespace velmoria::plataforma {

// The value of an environment variable, as UTF-8; nullopt when it is not set.
// The name is matched as the system matches it (without regard to case on Windows).
std::optional<std::string> variavel_ambiente(const std::string& nome);

}
