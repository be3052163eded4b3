#include "screen/main.h"

#include "janela.h"
#include "laco.h"
#include "textos.h"
#include "update/pastas.h"
#include "update/trabalho.h"

#include <memory>
#include <thread>

namespace velmoria {

int main()
{
    BibliotecaGrafica biblioteca;
    const std::string titulo = t("titulo_janela");
    const auto assets = pasta_assets();
    JanelaLauncher janela(biblioteca, titulo, assets);

    // Shared with the update thread, which is never waited for and may still
    // write the record after main has returned.
    auto estado = std::make_shared<EstadoLauncher>();
    std::thread([estado] {
        try {
            trabalho(*estado);
        } catch (...) {
            // trabalho reports through the record; nothing may leave a thread.
        }
    }).detach();

    return rodar_quadros(janela, *estado);
}

}
