#include "laco.h"

#include "configuracao.h"
#include "configuracao_tela.h"
#include "relogio.h"
#include "textos.h"
#include "update/jogo.h"

#include <filesystem>
#include <system_error>

namespace velmoria {

namespace {

constexpr double VELOCIDADE_BLOCO = 2.4; // radians per second

bool arquivo_regular(const std::filesystem::path& caminho)
{
    std::error_code erro;
    return std::filesystem::is_regular_file(caminho, erro);
}

}

int rodar_quadros(JanelaLauncher& janela, EstadoLauncher& estado, const AoApresentar& ao_apresentar)
{
    const Retangulo barra = _barra_rect();
    RelogioQuadros relogio;
    TextosProntos prontos;
    double girando = 0.0;
    int quadros_apos_fim = 0;

    for (int quadro = 1;; ++quadro) {
        const double dt = relogio.tick(FPS) / 1000.0;
        girando += dt * VELOCIDADE_BLOCO;

        // Anything but the close request is taken off the queue and ignored; the
        // events behind the close request are left unread.
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            if (ev.type == SDL_QUIT)
                return 0;
        }

        desenhar_quadro(janela.tela(), janela.arte(), prontos, estado, barra, girando);
        janela.apresentar();
        if (ao_apresentar)
            ao_apresentar(quadro);

        if (!estado.terminou.ler())
            continue;
        if (!estado.erro.ler().empty())
            continue;
        if (++quadros_apos_fim < QUADROS_ATE_O_JOGO)
            continue;
        const auto jogo = estado.caminho_jogo.ler();
        if (jogo && arquivo_regular(*jogo)) {
            abrir_jogo(*jogo);
            janela.fechar_biblioteca_grafica();
            return 0;
        }
        estado.erro.guardar(t("erro_nao_encontrado", { { "exe", std::string(NOME_EXE_JOGO) } }));
    }
}

}
