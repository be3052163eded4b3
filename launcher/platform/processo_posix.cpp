#include "platform/processo.h"

#include "platform/falhas.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>

extern char** environ;

namespace velmoria::plataforma {

void iniciar_processo(const std::filesystem::path& executavel, const std::filesystem::path& pasta_trabalho)
{
    posix_spawn_file_actions_t acoes;
    if (posix_spawn_file_actions_init(&acoes) != 0)
        throw FalhaArquivo("nao foi possivel preparar o processo do jogo");
    int erro = posix_spawn_file_actions_addchdir_np(&acoes, pasta_trabalho.c_str());
    pid_t pid = 0;
    std::string programa = executavel.native();
    char* argv[] = { programa.data(), nullptr };
    if (erro == 0)
        erro = posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0)
        throw FalhaArquivo(programa + ": " + std::strerror(erro));
    // Not waited for: the game outlives the launcher, and init reaps it then.
}

}
