#include "platform/listagem.h"

#include <windows.h>

#include <memory>
#include <string_view>

namespace velmoria::plataforma {

namespace {

struct FecharBusca {
    void operator()(HANDLE busca) const { FindClose(busca); }
};

}

std::vector<std::filesystem::path> nomes_na_pasta(const std::filesystem::path& pasta, std::error_code& erro)
{
    // The runtime's directory iterator goes through a MAX_PATH buffer and, for
    // a deeper folder, lists the working folder: the system's own search has
    // no such limit of its own.
    std::vector<std::filesystem::path> nomes;
    erro.clear();
    WIN32_FIND_DATAW achado {};
    const HANDLE aberta = FindFirstFileExW((pasta / L"*").c_str(), FindExInfoBasic, &achado, FindExSearchNameMatch,
        nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (aberta == INVALID_HANDLE_VALUE) {
        erro.assign(static_cast<int>(GetLastError()), std::system_category());
        return nomes;
    }
    const std::unique_ptr<void, FecharBusca> busca(aberta);
    do {
        const std::wstring_view nome(achado.cFileName);
        if (nome != L"." && nome != L"..")
            nomes.emplace_back(nome);
    } while (FindNextFileW(busca.get(), &achado));
    if (const DWORD fim = GetLastError(); fim != ERROR_NO_MORE_FILES) {
        erro.assign(static_cast<int>(fim), std::system_category());
        nomes.clear();
    }
    return nomes;
}

}
