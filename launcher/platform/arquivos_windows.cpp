#include "platform/arquivos.h"

#include "platform/falhas.h"
#include "texto_windows.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cstddef>

namespace velmoria::plataforma {

namespace {

[[noreturn]] void falhar(const std::filesystem::path& caminho, DWORD codigo)
{
    throw FalhaArquivo(texto_utf8(caminho) + ": " + descricao_erro(codigo));
}

}

void substituir_arquivo(const std::filesystem::path& destino, std::string_view conteudo)
{
    // The temporary file lies in the target's folder, so the rename stays on
    // one volume and replaces the target in one step.
    std::filesystem::path temporario = destino;
    temporario += L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) + L".tmp";
    HANDLE arquivo = CreateFileW(temporario.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (arquivo == INVALID_HANDLE_VALUE)
        falhar(temporario, GetLastError());
    DWORD erro = ERROR_SUCCESS;
    std::string_view resto = conteudo;
    while (erro == ERROR_SUCCESS && !resto.empty()) {
        const DWORD parte = static_cast<DWORD>(std::min<std::size_t>(resto.size(), 1u << 30));
        DWORD escritos = 0;
        if (!WriteFile(arquivo, resto.data(), parte, &escritos, nullptr))
            erro = GetLastError();
        resto.remove_prefix(escritos);
    }
    if (erro == ERROR_SUCCESS && !FlushFileBuffers(arquivo))
        erro = GetLastError();
    CloseHandle(arquivo);
    if (erro == ERROR_SUCCESS
        && !MoveFileExW(temporario.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        erro = GetLastError();
    if (erro != ERROR_SUCCESS) {
        DeleteFileW(temporario.c_str());
        falhar(destino, erro);
    }
}

}
