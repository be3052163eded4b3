#include "processo_teste.h"

#include "platform/utf8.h"
#include "support/pasta_temporaria.h"

#include <algorithm>
#include <cwctype>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace velmoria::teste {

namespace {

std::wstring minusculas(std::wstring texto)
{
    for (auto& c : texto)
        c = static_cast<wchar_t>(std::towlower(c));
    return texto;
}

// This process's environment with the changes, sorted without regard to case
// as Windows keeps it, in the double-NUL-terminated form CreateProcessW takes.
std::wstring bloco_de_ambiente(const std::vector<Ajuste>& ajustes)
{
    std::vector<std::wstring> entradas;
    if (wchar_t* atual = GetEnvironmentStringsW()) {
        for (const wchar_t* p = atual; *p != L'\0'; p += std::wcslen(p) + 1)
            entradas.emplace_back(p);
        FreeEnvironmentStringsW(atual);
    }
    for (const auto& ajuste : ajustes) {
        const auto nome = minusculas(ajuste.nome);
        std::erase_if(entradas, [&](const std::wstring& e) {
            // Entries such as "=C:=C:\x" begin with "=": their name runs to the second one.
            const auto igual = e.find(L'=', 1);
            return minusculas(e.substr(0, igual)) == nome;
        });
        if (ajuste.valor)
            entradas.push_back(ajuste.nome + L"=" + *ajuste.valor);
    }
    std::sort(entradas.begin(), entradas.end(),
        [](const std::wstring& a, const std::wstring& b) { return minusculas(a) < minusculas(b); });
    std::wstring bloco;
    for (const auto& e : entradas) {
        bloco += e;
        bloco += L'\0';
    }
    bloco += L'\0';
    return bloco;
}

}

Campos ler_campos(const std::filesystem::path& arquivo)
{
    Campos campos;
    std::istringstream linhas(ler_arquivo(arquivo));
    for (std::string linha; std::getline(linhas, linha);) {
        const auto igual = linha.find('=');
        if (igual != std::string::npos)
            campos[linha.substr(0, igual)] = linha.substr(igual + 1);
    }
    return campos;
}

bool esperar_arquivo(const std::filesystem::path& arquivo, std::chrono::milliseconds limite)
{
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!std::filesystem::exists(arquivo)) {
        if (std::chrono::steady_clock::now() > fim)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

DWORD executar(const std::filesystem::path& programa, const std::filesystem::path& pasta,
    const std::vector<Ajuste>& ajustes, const HANDLE* padroes)
{
    std::wstring ambiente = bloco_de_ambiente(ajustes);
    std::wstring linha = L"\"" + programa.wstring() + L"\"";
    STARTUPINFOW inicio {};
    inicio.cb = sizeof(inicio);
    BOOL herdar = FALSE;
    if (padroes != nullptr) {
        inicio.dwFlags = STARTF_USESTDHANDLES;
        inicio.hStdInput = padroes[0];
        inicio.hStdOutput = padroes[1];
        inicio.hStdError = padroes[2];
        herdar = padroes[0] != nullptr || padroes[1] != nullptr || padroes[2] != nullptr;
    }
    PROCESS_INFORMATION processo {};
    if (!CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, herdar, CREATE_UNICODE_ENVIRONMENT,
            ambiente.data(), pasta.c_str(), &inicio, &processo))
        throw std::runtime_error("CreateProcessW: " + std::to_string(GetLastError()));
    CloseHandle(processo.hThread);
    const DWORD espera = WaitForSingleObject(processo.hProcess, 60000);
    DWORD status = 0;
    GetExitCodeProcess(processo.hProcess, &status);
    if (espera != WAIT_OBJECT_0)
        TerminateProcess(processo.hProcess, 99);
    CloseHandle(processo.hProcess);
    if (espera != WAIT_OBJECT_0)
        throw std::runtime_error("o ajudante nao terminou");
    return status;
}

Campos executar_ajudante(const std::filesystem::path& programa, const std::string& modo,
    const std::filesystem::path& saida, std::vector<Ajuste> ajustes, const HANDLE* padroes)
{
    ajustes.push_back({ L"VELMORIA_AJUDANTE", caminho_utf8(modo).wstring() });
    ajustes.push_back({ L"VELMORIA_AJUDANTE_SAIDA", saida.wstring() });
    const DWORD status = executar(programa, saida.parent_path(), ajustes, padroes);
    if (status != 0)
        throw std::runtime_error("o ajudante terminou com " + std::to_string(status));
    return ler_campos(saida);
}

std::filesystem::path caminho_do_host(const std::string& caminho_unix)
{
    return caminho_utf8("Z:" + caminho_unix);
}

bool sob_wine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}
