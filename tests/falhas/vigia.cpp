#include "vigia.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>

namespace velmoria::teste {

std::optional<std::string> VigiaDeAberturas::indisponivel()
{
    const int fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string("fanotify permission events are not available here (") + std::strerror(errno)
            + "; they need CAP_SYS_ADMIN, i.e. running as root)";
    ::close(fd);
    return std::nullopt;
}

VigiaDeAberturas::VigiaDeAberturas(const std::filesystem::path& pasta, Regra regra)
    : m_regra(std::move(regra))
{
    m_fanotify = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC | O_LARGEFILE);
    if (m_fanotify < 0)
        throw std::runtime_error(std::string("fanotify_init: ") + std::strerror(errno));
    if (::fanotify_mark(m_fanotify, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, pasta.c_str()) != 0
        || ::pipe2(m_parar, O_CLOEXEC) != 0) {
        const int erro = errno;
        ::close(m_fanotify);
        throw std::runtime_error("fanotify_mark " + pasta.string() + ": " + std::strerror(erro));
    }
    m_thread = std::thread([this] { vigiar(); });
}

VigiaDeAberturas::~VigiaDeAberturas()
{
    const char um = 1;
    (void)!::write(m_parar[1], &um, 1);
    m_thread.join();
    // Closing the group lets any opening still waiting through.
    ::close(m_fanotify);
    ::close(m_parar[0]);
    ::close(m_parar[1]);
}

void VigiaDeAberturas::vigiar()
{
    std::map<std::string, int> vezes;
    alignas(fanotify_event_metadata) char buffer[4096];
    for (;;) {
        pollfd fds[2] = { { m_fanotify, POLLIN, 0 }, { m_parar[0], POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        const ssize_t lidos = ::read(m_fanotify, buffer, sizeof buffer);
        if (lidos <= 0)
            continue;
        auto* evento = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t resto = lidos; FAN_EVENT_OK(evento, resto); evento = FAN_EVENT_NEXT(evento, resto)) {
            if (evento->fd < 0)
                continue;
            Decisao decisao = Decisao::permitir;
            if (evento->mask & FAN_OPEN_PERM) {
                char caminho[PATH_MAX] = {};
                const std::string link = "/proc/self/fd/" + std::to_string(evento->fd);
                const ssize_t n = ::readlink(link.c_str(), caminho, sizeof caminho - 1);
                const std::string nome = n > 0 ? std::filesystem::path(std::string(caminho, static_cast<std::size_t>(n))).filename().string() : "";
                try {
                    decisao = m_regra(nome, ++vezes[nome]);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "regra do vigia: " << e.what();
                }
                // Counted before the answer: the opening goes on as soon as it has one.
                if (decisao == Decisao::negar)
                    ++m_negadas;
                fanotify_response resposta { evento->fd, static_cast<std::uint32_t>(decisao == Decisao::negar ? FAN_DENY : FAN_ALLOW) };
                (void)!::write(m_fanotify, &resposta, sizeof resposta);
            }
            ::close(evento->fd);
        }
    }
}

}
