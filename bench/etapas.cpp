// The benchmark's headless driver. Three commands:
//   etapas instalar BASE         runs the update run for the launcher folder BASE and
//                                breaks it down into manifest, download, digest and
//                                extraction time per package, from the record alone
//   etapas resumo ARQUIVO...     the digest of each file, as the update run takes it
//   etapas extrair PASTA ZIP...  extracts each archive into PASTA, as the update run does
//                                (its temporary folder PASTA/_baixando)
// The break-down watches progresso the way the screen does: 0.0 opens a package,
// the fraction reaching 1.0 ends its download (the digest follows at once), -1.0
// marks the verified digest (extraction, deletion and the record's rewrite follow).
#include "configuracao.h"
#include "platform/utf8.h"
#include "platform/zip.h"
#include "update/estado.h"
#include "update/resumo.h"
#include "update/trabalho.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace {

using Relogio = std::chrono::steady_clock;

double segundos(Relogio::duration d) { return std::chrono::duration<double>(d).count(); }

struct Pacote {
    Relogio::time_point inicio {};
    Relogio::time_point fim_download {};
    Relogio::time_point fim_resumo {};
    Relogio::time_point fim {};
    bool viu_download_completo = false;
};

int instalar(const char* base)
{
    using namespace velmoria;
    EstadoLauncher estado;
    const auto t0 = Relogio::now();
    std::thread execucao([&estado, base] { _trabalho(estado, caminho_utf8(base), configuracao_fixada()); });

    std::vector<Pacote> pacotes;
    Relogio::time_point fim_manifesto {};
    double anterior = -1.0;
    bool em_pacote = false;
    // A short sleep between reads: fine enough for phases of milliseconds, and
    // light on the core the run would otherwise share.
    for (;;) {
        const bool acabou = estado.terminou.ler();
        const double p = estado.progresso.ler();
        const auto agora = Relogio::now();
        if (p >= 0.0 && anterior < 0.0) {
            if (em_pacote)
                pacotes.back().fim = agora;
            if (pacotes.empty())
                fim_manifesto = agora;
            // The final 1.0 of the run also follows a -1.0; a package starts at 0.0.
            em_pacote = p < 1.0;
            if (em_pacote)
                pacotes.push_back({ agora, {}, {}, {}, false });
        }
        if (em_pacote && p >= 1.0 && !pacotes.back().viu_download_completo) {
            pacotes.back().fim_download = agora;
            pacotes.back().viu_download_completo = true;
        }
        if (em_pacote && p < 0.0 && anterior >= 0.0) {
            if (!pacotes.back().viu_download_completo)
                pacotes.back().fim_download = agora;
            pacotes.back().fim_resumo = agora;
        }
        anterior = p;
        if (acabou)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const auto t_fim = Relogio::now();
    execucao.join();
    if (em_pacote && !pacotes.empty() && pacotes.back().fim == Relogio::time_point {})
        pacotes.back().fim = t_fim;

    const std::string erro = estado.erro.ler();
    double download = 0, resumo = 0, extracao = 0;
    for (std::size_t i = 0; i < pacotes.size(); ++i) {
        const auto& k = pacotes[i];
        const double d = segundos(k.fim_download - k.inicio);
        const double r = segundos(k.fim_resumo - k.fim_download);
        const double x = segundos(k.fim - k.fim_resumo);
        download += d;
        resumo += r;
        extracao += x;
        std::printf("pacote %zu: download=%.4f resumo=%.4f extracao=%.4f\n", i + 1, d, r, x);
    }
    std::printf("manifesto=%.4f\n", pacotes.empty() ? segundos(t_fim - t0) : segundos(fim_manifesto - t0));
    std::printf("download=%.4f\nresumo=%.4f\nextracao=%.4f\ntotal=%.4f\n", download, resumo, extracao,
        segundos(t_fim - t0));
    std::printf("mensagem=%s\nerro=%s\n", estado.mensagem.ler().c_str(), erro.c_str());
    return erro.empty() ? 0 : 1;
}

int resumo(int argc, char** argv)
{
    const auto t0 = Relogio::now();
    for (int i = 0; i < argc; ++i)
        std::printf("%s  %s\n", velmoria::_sha256(velmoria::caminho_utf8(argv[i])).c_str(), argv[i]);
    std::printf("tempo=%.4f\n", segundos(Relogio::now() - t0));
    return 0;
}

int extrair(const char* pasta, int argc, char** argv)
{
    // The temporary files go where the run puts them, and the folder goes again after.
    const auto destino = velmoria::caminho_utf8(pasta);
    const auto temporarios = destino / "_baixando";
    std::filesystem::create_directories(temporarios);
    const auto t0 = Relogio::now();
    for (int i = 0; i < argc; ++i)
        velmoria::plataforma::extrair_zip(velmoria::caminho_utf8(argv[i]), destino, temporarios);
    std::printf("tempo=%.4f\n", segundos(Relogio::now() - t0));
    std::filesystem::remove(temporarios);
    return 0;
}

}

int main(int argc, char** argv)
{
    try {
        velmoria::fixar_configuracao();
        if (argc == 3 && std::strcmp(argv[1], "instalar") == 0)
            return instalar(argv[2]);
        if (argc >= 3 && std::strcmp(argv[1], "resumo") == 0)
            return resumo(argc - 2, argv + 2);
        if (argc >= 4 && std::strcmp(argv[1], "extrair") == 0)
            return extrair(argv[2], argc - 3, argv + 3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "etapas: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: etapas instalar BASE | resumo ARQUIVO... | extrair PASTA ZIP...\n");
    return 2;
}
