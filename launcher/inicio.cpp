// The process entry: the start-up, then the screen's main, whose result becomes
// the exit status.
#include "configuracao.h"
#include "platform/fluxos.h"
#include "platform/identidade.h"
#include "screen/main.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main()
{
    int status = 1;
    try {
        velmoria::plataforma::definir_id_modelo_aplicacao(std::string(velmoria::ID_MODELO_APLICACAO));
        velmoria::plataforma::remover_pasta_atual_da_busca();
        velmoria::plataforma::abrir_fluxos_padrao_ausentes();
        velmoria::fixar_configuracao();
        status = velmoria::main();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    } catch (...) {
        std::fprintf(stderr, "falha desconhecida\n");
        status = 1;
    }
    // The update thread may still be running: end at once, without static
    // destructors that could pull its state away from under it.
    std::fflush(nullptr);
    std::_Exit(status);
}
