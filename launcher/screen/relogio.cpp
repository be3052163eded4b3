#include "relogio.h"

#include <thread>

namespace velmoria {

RelogioQuadros::RelogioQuadros()
    : m_anterior(std::chrono::steady_clock::now())
{
}

int RelogioQuadros::tick(int fps)
{
    using namespace std::chrono;
    if (fps > 0) {
        // The exact period, not whole milliseconds: 16 ms would allow 62 frames a second.
        const auto periodo = duration_cast<steady_clock::duration>(duration<double>(1.0 / fps));
        // A sleep may end early (MinGW's sleeps round down to whole
        // milliseconds), so sleep again until the period is really over.
        const auto alvo = m_anterior + periodo;
        while (steady_clock::now() < alvo)
            std::this_thread::sleep_until(alvo);
    }
    const auto agora = steady_clock::now();
    const auto passados = duration_cast<milliseconds>(agora - m_anterior).count();
    m_anterior = agora;
    return static_cast<int>(passados);
}

}
