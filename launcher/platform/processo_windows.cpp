#include "platform/processo.h"

#include "platform/falhas.h"
#include "texto_windows.h"
#include "platform/utf8.h"

namespace velmoria::plataforma {

void iniciar_processo(const std::filesystem::path& executavel, const std::filesystem::path& pasta_trabalho)
{
    const std::wstring programa = executavel.wstring();
    const std::wstring pasta = pasta_trabalho.wstring();
    // The command line is the program's own path alone, quoted as the C
    // runtime parses it back; CreateProcessW may write into its buffer.
    std::wstring linha = utf16(citar_argumento(texto_utf8(executavel)));
    STARTUPINFOW inicio {};
    inicio.cb = sizeof(inicio);
    PROCESS_INFORMATION processo {};
    // No handles inherited: the game gets no redirected streams of ours.
    const BOOL criado = CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, FALSE,
        CREATE_UNICODE_ENVIRONMENT, nullptr, pasta.c_str(), &inicio, &processo);
    if (!criado) {
        const DWORD erro = GetLastError();
        // The system's text may name the file as "%1" ("%1 is not a valid Win32 application").
        throw FalhaArquivo(texto_utf8(executavel) + ": " + descricao_erro(erro, { texto_utf8(executavel.filename()) }));
    }
    // Not waited for: the game outlives the launcher.
    CloseHandle(processo.hThread);
    CloseHandle(processo.hProcess);
}

}
