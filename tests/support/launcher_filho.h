#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace velmoria::teste {

// The installed launcher as a child process, started from a working folder of
// its own. Its environment is the test's, without QUILLMOOR_MANIFESTO_URL and
// SDL_VIDEODRIVER, with the manifest address and then the extras ("NAME=value").
// Killed by its PID if the test leaves it running.
class LauncherFilho {
public:
    LauncherFilho(const std::filesystem::path& executavel, const std::string& manifesto,
        const std::filesystem::path& pasta_trabalho, const std::vector<std::string>& extras = {});
    ~LauncherFilho();
    LauncherFilho(const LauncherFilho&) = delete;
    LauncherFilho& operator=(const LauncherFilho&) = delete;

    bool iniciou() const { return m_pid > 0; }
    // Whether it has ended, without waiting.
    bool terminou();
    // The exit status; -1 when it has not ended within prazo, -2 for a signal.
    int esperar_fim(std::chrono::milliseconds prazo);
    // SIGKILL, and the process reaped.
    void matar();
    // The window's close request: SDL turns SIGTERM into its quit event.
    void pedir_fechar();

private:
    int m_pid = -1;
    bool m_fim = false;
    int m_saida = -1;
};

}
