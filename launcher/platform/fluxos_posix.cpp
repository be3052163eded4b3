#include "platform/fluxos.h"

#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace velmoria::plataforma {

void abrir_fluxos_padrao_ausentes()
{
    for (int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO }) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        // open() takes the lowest free descriptor, which is this one.
        const int aberto = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (aberto != -1 && aberto != fd) {
            dup2(aberto, fd);
            close(aberto);
        }
    }
}

}
