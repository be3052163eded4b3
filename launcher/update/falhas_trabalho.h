#pragma once

#include "platform/falhas.h"

namespace velmoria {

// The update run's own two package failures (no address, a digest that differs);
// their texts are shown to the player as they are, cut only when over-long.
using FalhaPacote = FalhaEm<struct TipoPacote, FalhaDoPacote>;

// A manifest or record of a shape the run cannot work with (not an object, an
// entry without sha256, an arquivo that is not text...). Neither handler of the
// run catches it; the run's last guard ends the run with its text.
class FalhaFormato : public Falha {
public:
    using Falha::Falha;
};

}
