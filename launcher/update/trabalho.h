#pragma once

#include "update/estado.h"

namespace velmoria {

// The update run: brings the installed game in line with the published release
// and reports only through estado, storing terminou last at every end. Runs on
// the background thread; never throws.
void trabalho(EstadoLauncher& estado);

}
