#pragma once

#include <filesystem>

namespace velmoria::plataforma {

// The full path of the running executable, as the system records it for this
// process. Throws FalhaArquivo when the system cannot tell.
std::filesystem::path caminho_executavel();

}
