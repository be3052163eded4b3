// CPU time of one frame of the launcher's window, drawn and presented as the frame
// loop does, on whatever video driver SDL_VIDEODRIVER names (offscreen in the
// benchmark): the working view with its fill and with its moving block, and the
// error view.
#include "configuracao.h"
#include "screen/janela.h"
#include "screen/quadro.h"
#include "textos.h"
#include "update/estado.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace velmoria;

JanelaLauncher& janela()
{
    static std::unique_ptr<JanelaLauncher> j = [] {
        fixar_configuracao();
        iniciar_biblioteca_grafica();
        return std::make_unique<JanelaLauncher>(t("titulo_janela"), VELMORIA_ASSETS);
    }();
    return *j;
}

void quadros(benchmark::State& s, EstadoLauncher& estado)
{
    JanelaLauncher& j = janela();
    const Retangulo barra = _barra_rect();
    double girando = 0.0;
    for (auto _ : s) {
        girando += 0.04;
        desenhar_quadro(j.tela(), j.arte(), estado, barra, girando);
        j.apresentar();
    }
}

void BM_quadro_trabalhando_barra(benchmark::State& s)
{
    EstadoLauncher estado;
    estado.progresso.guardar(0.42);
    quadros(s, estado);
}

void BM_quadro_trabalhando_bloco(benchmark::State& s)
{
    EstadoLauncher estado;
    quadros(s, estado);
}

void BM_quadro_erro(benchmark::State& s)
{
    EstadoLauncher estado;
    estado.erro.guardar(t("erro_instalar", { { "e", "texturas.zip chegou corrompido" } }));
    estado.terminou.guardar(true);
    quadros(s, estado);
}

}

BENCHMARK(BM_quadro_trabalhando_barra)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_quadro_trabalhando_bloco)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_quadro_erro)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
