#include "update/jogo.h"

#include "platform/processo.h"

namespace velmoria {

// Placeholder until the update engine lands.
void abrir_jogo(const std::filesystem::path& jogo)
{
    plataforma::iniciar_processo(jogo, jogo.parent_path());
}

}
