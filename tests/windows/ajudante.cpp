// Started as a process of its own by the Windows layer's tests: does what the
// variable VELMORIA_AJUDANTE names and writes what it saw, as "name=value" lines
// in UTF-8, to the file VELMORIA_AJUDANTE_SAIDA (written whole, then renamed,
// so the test never reads half of it). It takes no arguments: the game start
// must give it none.
#include "platform/ambiente.h"
#include "platform/fluxos.h"
#include "platform/idioma.h"
#include "platform/utf8.h"
#include "textos.h"
#include "update/pastas.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace velmoria;

std::string utf8_de(const std::wstring& texto)
{
    return texto_utf8(fs::path(texto));
}

void gravar(const fs::path& saida, const std::string& texto)
{
    auto temporario = saida;
    temporario += L".tmp";
    {
        std::ofstream arquivo(temporario, std::ios::binary | std::ios::trunc);
        arquivo << texto;
    }
    MoveFileExW(temporario.c_str(), saida.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string idioma()
{
    char id[16];
    std::snprintf(id, sizeof id, "0x%04X", GetUserDefaultUILanguage());
    return std::string("langid=") + id + "\nlocale=" + plataforma::nome_locale_interface() + "\nidioma="
        + _idioma_sistema() + "\n";
}

std::string inicio(const fs::path& saida)
{
    std::ostringstream r;
    r << "linha=" << utf8_de(GetCommandLineW()) << "\n";
    int n = 0;
    if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &n)) {
        r << "argumentos=" << n << "\n";
        r << "argv0=" << (n > 0 ? utf8_de(argv[0]) : "") << "\n";
        LocalFree(argv);
    }
    r << "pasta=" << texto_utf8(fs::current_path()) << "\n";
    // The test lets this go on only after the start has returned to it: a start
    // that waited for this process would leave the file missing until the limit.
    auto continuar = saida;
    continuar += L".continuar";
    bool continuou = false;
    for (int i = 0; i < 1000 && !continuou; ++i) {
        continuou = fs::exists(continuar);
        if (!continuou)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r << "continuou=" << (continuou ? 1 : 0) << "\n";
    return r.str();
}

std::string fluxos()
{
    const DWORD padroes[] = { STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE };
    std::ostringstream r;
    r << "ausentes=";
    for (DWORD p : padroes) {
        HANDLE h = GetStdHandle(p);
        r << (h == nullptr || h == INVALID_HANDLE_VALUE ? "1" : "0");
    }
    r << "\n";
    velmoria::plataforma::abrir_fluxos_padrao_ausentes();
    r << "validos=";
    for (DWORD p : padroes) {
        HANDLE h = GetStdHandle(p);
        r << (h == nullptr || h == INVALID_HANDLE_VALUE ? "0" : "1");
    }
    r << "\n";
    const int escritos_saida = std::printf("saida herdada\n");
    const int escritos_erro = std::fprintf(stderr, "erro descartado\n");
    r << "printf=" << (escritos_saida > 0 && std::fflush(stdout) == 0 ? 1 : 0) << "\n";
    r << "fprintf=" << (escritos_erro > 0 && std::fflush(stderr) == 0 ? 1 : 0) << "\n";
    char c = 0;
    r << "leitura=" << std::fread(&c, 1, 1, stdin) << "\n";
    return r.str();
}

// Holds VELMORIA_AJUDANTE_ARQUIVO open, sharing it with nobody, for
// VELMORIA_AJUDANTE_MS milliseconds, as a virus scanner does for a moment; says
// when it has it open.
std::string segurar(const fs::path& saida)
{
    const auto alvo = caminho_utf8(plataforma::variavel_ambiente("VELMORIA_AJUDANTE_ARQUIVO").value_or(""));
    const auto ms = std::stoul(plataforma::variavel_ambiente("VELMORIA_AJUDANTE_MS").value_or("0"));
    HANDLE preso = CreateFileW(alvo.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const std::string aberto = std::string("aberto=") + (preso != INVALID_HANDLE_VALUE ? "1" : "0") + "\n";
    gravar(saida, aberto);
    Sleep(static_cast<DWORD>(ms));
    if (preso != INVALID_HANDLE_VALUE)
        CloseHandle(preso);
    return aberto + "liberado=1\n";
}

std::string pastas()
{
    return "base=" + texto_utf8(pasta_base()) + "\nassets=" + texto_utf8(pasta_assets()) + "\ninstalacao="
        + texto_utf8(pasta_instalacao()) + "\n";
}

}

int main()
{
    const auto modo = plataforma::variavel_ambiente("VELMORIA_AJUDANTE").value_or("");
    // Run by ctest itself (Wine takes the interface language from the LANG it
    // starts with, not from a child's environment): the check is made here.
    if (const auto esperado = plataforma::variavel_ambiente("VELMORIA_ESPERADO"); modo == "idioma" && esperado) {
        std::string visto = idioma();
        for (auto& c : visto) {
            if (c == '\n')
                c = ' ';
        }
        visto.pop_back();
        std::printf("visto:    %s\nesperado: %s\n", visto.c_str(), esperado->c_str());
        return visto == *esperado ? 0 : 1;
    }
    const auto saida = caminho_utf8(plataforma::variavel_ambiente("VELMORIA_AJUDANTE_SAIDA").value_or(""));
    if (saida.empty())
        return 2;
    std::string texto;
    if (modo == "idioma")
        texto = idioma();
    else if (modo == "inicio")
        texto = inicio(saida);
    else if (modo == "fluxos")
        texto = fluxos();
    else if (modo == "pastas")
        texto = pastas();
    else if (modo == "segurar")
        texto = segurar(saida);
    else
        return 3;
    gravar(saida, texto);
    return 0;
}
