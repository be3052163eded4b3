#include "platform/fluxos.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace velmoria::plataforma {

namespace {

struct Fluxo {
    DWORD padrao;
    int descritor;
    FILE* arquivo;
    bool escrita;
};

bool handle_ausente(HANDLE h)
{
    return h == nullptr || h == INVALID_HANDLE_VALUE;
}

}

void abrir_fluxos_padrao_ausentes()
{
    const Fluxo fluxos[] = {
        { STD_INPUT_HANDLE, 0, stdin, false },
        { STD_OUTPUT_HANDLE, 1, stdout, true },
        { STD_ERROR_HANDLE, 2, stderr, true },
    };
    for (const auto& f : fluxos) {
        if (!handle_ausente(GetStdHandle(f.padrao)))
            continue;
        HANDLE nulo = CreateFileW(L"NUL:", f.escrita ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
            nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle_ausente(nulo))
            continue;
        // The C runtime took its descriptors from the process's handles at
        // start: the descriptor owns the null device's handle, and the process's
        // handle is the descriptor's, so both lead to the same place.
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(nulo), f.escrita ? _O_WRONLY : _O_RDONLY);
        if (fd < 0) {
            SetStdHandle(f.padrao, nulo);
            continue;
        }
        if (fd != f.descritor) {
            _dup2(fd, f.descritor);
            _close(fd);
        }
        SetStdHandle(f.padrao, reinterpret_cast<HANDLE>(_get_osfhandle(f.descritor)));
        if (_fileno(f.arquivo) < 0)
            std::freopen("NUL:", f.escrita ? "w" : "r", f.arquivo);
    }
}

}
