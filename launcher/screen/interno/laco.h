#pragma once

// The frame loop of main and the end of a run. Main thread only.
#include "janela.h"
#include "update/estado.h"

#include <functional>

namespace velmoria {

// Frames of the final status shown before the game is started.
inline constexpr int QUADROS_ATE_O_JOGO = 37;

// Called with the number of each frame just presented (1 for the first),
// before that frame's end test.
using AoApresentar = std::function<void(int quadro)>;

// Runs frames on janela from estado until the window's close request (returns 0
// at once) or, 37 frames after an error-free end of the update run, the game's
// start (the graphics library is closed, returns 0). A missing game turns into
// the not-found error on screen. Failures leave as exceptions.
int rodar_quadros(JanelaLauncher& janela, EstadoLauncher& estado, const AoApresentar& ao_apresentar = {});

}
