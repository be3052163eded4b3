// CPU cost of the screen: one frame of each view, and the window's start-up
// with the project's art (decoding, scaling, the shade, the fonts).
//
//   build/release-or-dev/tests/screen/quadro_bench
#include "janela.h"
#include "quadro.h"

#include <benchmark/benchmark.h>

#include <SDL_image.h>

#include <chrono>
#include <thread>

namespace velmoria {
namespace {

struct Biblioteca {
    Biblioteca()
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        iniciar_biblioteca_grafica();
    }
    ~Biblioteca()
    {
        TTF_Quit();
        IMG_Quit();
        SDL_Quit();
    }
};

void quadro(benchmark::State& state, EstadoLauncher& estado)
{
    Biblioteca biblioteca;
    JanelaLauncher janela("Velmoria", PASTA_ARTE);
    const Retangulo barra = _barra_rect();
    double girando = 0.0;
    for (auto _ : state) {
        desenhar_quadro(janela.tela(), janela.arte(), estado, barra, girando);
        girando += 0.04;
    }
}

void BM_QuadroComPreenchimento(benchmark::State& state)
{
    EstadoLauncher estado;
    estado.progresso.guardar(0.5);
    quadro(state, estado);
}

void BM_QuadroComBloco(benchmark::State& state)
{
    EstadoLauncher estado;
    quadro(state, estado);
}

void BM_QuadroDeErro(benchmark::State& state)
{
    EstadoLauncher estado;
    estado.erro.guardar("Nao foi possivel buscar o jogo: Failed to connect to 127.0.0.1 port 50109 after 0 ms: Couldn't connect to server");
    estado.terminou.guardar(true);
    quadro(state, estado);
}

// As the frame loop draws: after sleeping through the rest of a frame period, when
// the caches hold less of the cover, the window and the shade. Only the CPU time
// counts; the sleep does not.
void BM_QuadroAposUmPeriodo(benchmark::State& state)
{
    Biblioteca biblioteca;
    JanelaLauncher janela("Velmoria", PASTA_ARTE);
    EstadoLauncher estado;
    const Retangulo barra = _barra_rect();
    double girando = 0.0;
    for (auto _ : state) {
        desenhar_quadro(janela.tela(), janela.arte(), estado, barra, girando);
        janela.apresentar();
        girando += 0.04;
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
}

void BM_AberturaDaJanela(benchmark::State& state)
{
    Biblioteca biblioteca;
    for (auto _ : state) {
        JanelaLauncher janela("Velmoria", PASTA_ARTE);
        benchmark::DoNotOptimize(janela.tela());
    }
}

BENCHMARK(BM_QuadroComPreenchimento)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadroComBloco)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadroDeErro)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadroAposUmPeriodo)->Unit(benchmark::kMicrosecond)->Iterations(120);
BENCHMARK(BM_AberturaDaJanela)->Unit(benchmark::kMillisecond);

}
}

BENCHMARK_MAIN();
