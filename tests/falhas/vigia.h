#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

// Holds every opening of a file directly inside one folder until the test has
// ruled on it, through the kernel's fanotify permission events (root only):
// the test can refuse one chosen opening (the open then fails with EPERM, as a
// file locked by another program would), or change the file system around an
// opening before letting it through.
//
//     teste::VigiaDeAberturas vigia(baixando, [](const std::string& nome, int vez) {
//         return nome == "arte.zip" && vez == 2 ? Decisao::negar : Decisao::permitir;
//     });
//
// The rule runs on the watcher's own thread; it must not open files directly
// inside the folder itself (that opening would wait for the watcher).
namespace velmoria::teste {

class VigiaDeAberturas {
public:
    enum class Decisao { permitir, negar };
    // nome: the opened entry's name; vez: how many times that name was opened
    // so far, this time included.
    using Regra = std::function<Decisao(const std::string& nome, int vez)>;

    // Why the watcher cannot work here (not root, no fanotify); nullopt when it can.
    static std::optional<std::string> indisponivel();

    VigiaDeAberturas(const std::filesystem::path& pasta, Regra regra);
    ~VigiaDeAberturas();
    VigiaDeAberturas(const VigiaDeAberturas&) = delete;
    VigiaDeAberturas& operator=(const VigiaDeAberturas&) = delete;

    // Openings refused so far.
    int negadas() const { return m_negadas; }

private:
    void vigiar();

    Regra m_regra;
    int m_fanotify = -1;
    int m_parar[2] = { -1, -1 };
    std::atomic<int> m_negadas { 0 };
    std::thread m_thread;
};

}
