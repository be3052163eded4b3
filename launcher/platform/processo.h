#pragma once

#include <filesystem>
#include <string>

namespace velmoria::plataforma {

// Starts the executable with no arguments of its own (its full path is the only
// element of its command line), in the given working folder, with this process's
// environment and standard streams, and does not wait for it. Throws FalhaArquivo
// when the process cannot be created.
void iniciar_processo(const std::filesystem::path& executavel, const std::filesystem::path& pasta_trabalho);

// One command-line argument in the form Windows programs parse back: quoted when it
// holds a blank or a tab, with the backslashes before a quote doubled.
std::string citar_argumento(const std::string& argumento);

}
