#pragma once

#include "update/estado.h"

#include <filesystem>

namespace velmoria {

// The update run: brings the installed game in line with the published release
// and reports only through estado, storing terminou last at every end. Runs on
// the background thread; never throws.
void trabalho(EstadoLauncher& estado);

// The run itself for the launcher folder base (trabalho passes pasta_base()).
// Never throws either.
void _trabalho(EstadoLauncher& estado, const std::filesystem::path& base);

}
