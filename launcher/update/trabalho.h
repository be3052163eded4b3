#pragma once

#include "configuracao.h"
#include "update/estado.h"

#include <filesystem>

namespace velmoria {

// The update run: brings the installed game in line with the published release
// and reports only through estado, storing terminou last at every end. Runs on
// the background thread; never throws.
void trabalho(EstadoLauncher& estado);

// The run itself for the launcher folder base and the given settings (trabalho
// passes pasta_base() and the settings the start-up fixed). Never throws either.
void _trabalho(EstadoLauncher& estado, const std::filesystem::path& base, const Configuracao& configuracao);

}
