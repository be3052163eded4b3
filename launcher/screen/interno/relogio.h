#pragma once

#include <chrono>

namespace velmoria {

// The frame clock: ticked once a frame, it sleeps (never spins) so that ticks
// are at least 1/fps of a second apart, and gives the whole milliseconds since
// the previous tick (since its creation, for the first).
class RelogioQuadros {
public:
    RelogioQuadros();
    int tick(int fps);

private:
    std::chrono::steady_clock::time_point m_anterior;
};

}
