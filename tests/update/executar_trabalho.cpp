// Test driver: runs the update run as the launcher would, without a window, from
// the folder this executable lies in, and prints the record's final fields, one
// "name=value" per line. With --abrir it then starts the game as the screen
// would once its frames are over (no error and an existing game file).
// VELMORIA_PRAZO_MS, when set, shortens both time-outs.
#include "configuracao.h"
#include "platform/ambiente.h"
#include "platform/utf8.h"
#include "update/estado.h"
#include "update/jogo.h"
#include "update/pastas.h"
#include "update/trabalho.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

int main(int argc, char** argv)
{
    using namespace velmoria;
    fixar_configuracao();
    auto configuracao = configuracao_fixada();
    if (const auto prazo = plataforma::variavel_ambiente("VELMORIA_PRAZO_MS"); prazo && !prazo->empty())
        configuracao.prazo_manifesto = configuracao.prazo_pacote = std::chrono::milliseconds(std::stoll(*prazo));

    EstadoLauncher estado;
    std::thread execucao([&estado, &configuracao] { _trabalho(estado, pasta_base(), configuracao); });
    execucao.join();

    const auto jogo = estado.caminho_jogo.ler();
    std::printf("mensagem=%s\n", estado.mensagem.ler().c_str());
    std::printf("progresso=%.17g\n", estado.progresso.ler());
    std::printf("erro=%s\n", estado.erro.ler().c_str());
    std::printf("terminou=%d\n", estado.terminou.ler() ? 1 : 0);
    std::printf("caminho_jogo=%s\n", jogo ? texto_utf8(*jogo).c_str() : "");
    std::fflush(stdout);

    if (argc > 1 && std::string_view(argv[1]) == "--abrir" && estado.erro.ler().empty() && jogo) {
        std::error_code erro;
        if (!std::filesystem::is_regular_file(*jogo, erro))
            return 3;
        try {
            abrir_jogo(*jogo);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    return 0;
}
