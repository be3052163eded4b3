#pragma once

namespace velmoria::plataforma {

// Opens each missing standard stream on the null device (input for reading,
// output and error for writing), so writing to them succeeds and goes nowhere.
void abrir_fluxos_padrao_ausentes();

}
