#include "update/trabalho.h"

#include "configuracao.h"
#include "update/pastas.h"

namespace velmoria {

// Placeholder until the update engine lands: reports that nothing was done.
void trabalho(EstadoLauncher& estado)
{
    estado.caminho_jogo.guardar(pasta_instalacao() / "Velmoria.exe");
    estado.erro.guardar("update engine not built yet");
    estado.terminou.guardar(true);
}

}
