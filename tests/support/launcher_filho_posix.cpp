#include "support/launcher_filho.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace velmoria::teste {

LauncherFilho::LauncherFilho(const std::filesystem::path& executavel, const std::string& manifesto,
    const std::filesystem::path& pasta_trabalho, const std::vector<std::string>& extras)
{
    std::vector<std::string> ambiente;
    for (char** v = environ; *v; ++v) {
        const std::string var = *v;
        if (!var.starts_with("QUILLMOOR_MANIFESTO_URL=") && !var.starts_with("SDL_VIDEODRIVER="))
            ambiente.push_back(var);
    }
    ambiente.push_back("QUILLMOOR_MANIFESTO_URL=" + manifesto);
    ambiente.insert(ambiente.end(), extras.begin(), extras.end());
    std::vector<char*> envp;
    for (auto& v : ambiente)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string programa = executavel.string();
    char* argv[] = { programa.data(), nullptr };
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addchdir_np(&acoes, pasta_trabalho.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv, envp.data()) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&acoes);
}

LauncherFilho::~LauncherFilho()
{
    matar();
}

// Never -1 to kill or waitpid: that would reach every process of the user.
bool LauncherFilho::terminou()
{
    if (m_pid <= 0)
        return true;
    int situacao = 0;
    if (m_fim || ::waitpid(m_pid, &situacao, WNOHANG) != m_pid)
        return m_fim;
    m_fim = true;
    m_saida = WIFEXITED(situacao) ? WEXITSTATUS(situacao) : -2;
    return true;
}

int LauncherFilho::esperar_fim(std::chrono::milliseconds prazo)
{
    for (const auto fim = std::chrono::steady_clock::now() + prazo; !terminou() && std::chrono::steady_clock::now() < fim;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return terminou() ? m_saida : -1;
}

void LauncherFilho::matar()
{
    if (m_pid <= 0 || m_fim)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_fim = true;
}

void LauncherFilho::pedir_fechar()
{
    if (m_pid > 0 && !m_fim)
        ::kill(m_pid, SIGTERM);
}

}
