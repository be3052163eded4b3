#pragma once

#include <optional>
#include <string>

namespace velmoria::teste {

// Until destroyed, the calling thread, and every thread it starts meanwhile,
// meets file permissions as an ordinary user does, even when it runs as root:
// the capabilities that override them leave its effective set, and come back
// at the end. So a read-only folder stops root's writes as it stops a player's.
class ComoUsuario {
public:
    ComoUsuario();
    ~ComoUsuario();
    ComoUsuario(const ComoUsuario&) = delete;
    ComoUsuario& operator=(const ComoUsuario&) = delete;

    // Why a folder without write permission still lets this thread write
    // (nullopt when it stops it, as it should).
    const std::optional<std::string>& sem_efeito() const { return m_sem_efeito; }

private:
    // The effective set before, once lowered.
    std::optional<unsigned> m_efetivas;
    std::optional<std::string> m_sem_efeito;
};

}
