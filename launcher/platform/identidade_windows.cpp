#include "platform/identidade.h"

#include "texto_windows.h"

namespace velmoria::plataforma {

void definir_id_modelo_aplicacao(const std::string& identificador)
{
    // Only a shell32 that is already loaded is asked: Windows before 7 lacks the
    // function, and this step must not load the library on its own.
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    if (shell == nullptr)
        return;
    using Funcao = HRESULT(WINAPI*)(PCWSTR);
    auto funcao = reinterpret_cast<Funcao>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")));
    if (funcao == nullptr)
        return;
    try {
        funcao(utf16(identificador).c_str());
    } catch (...) {
    }
}

void remover_pasta_atual_da_busca()
{
    SetDllDirectoryW(L"");
}

}
