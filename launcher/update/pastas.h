#pragma once

#include <filesystem>

namespace velmoria {

// The launcher folder: where the player's server_config.txt and instalado.json
// lie. Falls back to the program folder; throws only when that fails too.
std::filesystem::path pasta_base();

// The program folder followed by "assets". Throws FalhaArquivo when the program
// folder cannot be worked out.
std::filesystem::path pasta_assets();

// pasta_base() followed by the install folder's name.
std::filesystem::path pasta_instalacao();

}
