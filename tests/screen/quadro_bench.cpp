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

// The graphics library on the offscreen driver, chosen before it starts.
struct Biblioteca {
    SDL_bool driver = SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    BibliotecaGrafica aberta;
};

void quadro(benchmark::State& state, EstadoLauncher& estado)
{
    Biblioteca biblioteca;
    JanelaLauncher janela(biblioteca.aberta, "Velmoria", PASTA_ARTE);
    const Retangulo barra = _barra_rect();
    TextosProntos prontos;
    double girando = 0.0;
    for (auto _ : state) {
        desenhar_quadro(janela.tela(), janela.arte(), prontos, estado, barra, girando);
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

// Failure texts that quote a megabyte of their input: many words, or one run
// with no blank in it.
void BM_QuadroDeErroDeUmMegabyte(benchmark::State& state)
{
    EstadoLauncher estado;
    std::string citado;
    while (citado.size() < 1024 * 1024)
        citado += state.range(0) ? "chave" + std::to_string(citado.size()) + " " : std::string(1024, 'x');
    estado.erro.guardar("Manifesto invalido: " + citado);
    estado.terminou.guardar(true);
    quadro(state, estado);
}

// As the frame loop draws: after sleeping through the rest of a frame period, when
// the caches hold less of the cover, the window and the shade. Only the CPU time
// counts; the sleep does not.
void BM_QuadroAposUmPeriodo(benchmark::State& state)
{
    Biblioteca biblioteca;
    JanelaLauncher janela(biblioteca.aberta, "Velmoria", PASTA_ARTE);
    EstadoLauncher estado;
    const Retangulo barra = _barra_rect();
    TextosProntos prontos;
    double girando = 0.0;
    for (auto _ : state) {
        desenhar_quadro(janela.tela(), janela.arte(), prontos, estado, barra, girando);
        janela.apresentar();
        girando += 0.04;
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
}

void BM_AberturaDaJanela(benchmark::State& state)
{
    Biblioteca biblioteca;
    for (auto _ : state) {
        JanelaLauncher janela(biblioteca.aberta, "Velmoria", PASTA_ARTE);
        benchmark::DoNotOptimize(janela.tela());
    }
}

BENCHMARK(BM_QuadroComPreenchimento)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadroComBloco)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadroDeErro)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadroDeErroDeUmMegabyte)->Unit(benchmark::kMicrosecond)->ArgName("palavras")->Arg(1)->Arg(0);
BENCHMARK(BM_QuadroAposUmPeriodo)->Unit(benchmark::kMicrosecond)->Iterations(120);
BENCHMARK(BM_AberturaDaJanela)->Unit(benchmark::kMillisecond);

}
}

BENCHMARK_MAIN();
