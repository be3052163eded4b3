#pragma once

#include <filesystem>

namespace velmoria {

// Copies the player's server_config.txt beside the game (silently skipped on any
// file-system failure) and starts the game without waiting for it. Throws
// FalhaArquivo when the game's process cannot be created. Main thread.
void abrir_jogo(const std::filesystem::path& jogo);

// The copy alone, from the launcher folder base into jogo's folder, byte for
// byte; any file-system failure ends it silently. abrir_jogo passes pasta_base().
void _copiar_configuracao(const std::filesystem::path& base, const std::filesystem::path& jogo);

}
