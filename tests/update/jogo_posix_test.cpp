// The game as a shell script: POSIX only; the Windows start is tested in tests/windows.
#include "update/jogo.h"

#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velmoria {
namespace {

namespace fs = std::filesystem;

// A game that writes down how it was started, then the launcher's view of it.
TEST(AbrirJogo, IniciaOJogoSemArgumentosNaPastaDoJogoSemEsperar)
{
    teste::PastaTemporaria raiz;
    const auto pasta = raiz / "Meus Jogos" / "Velmoria";
    const auto jogo = pasta / "Velmoria.exe";
    teste::escrever_arquivo(jogo,
        "#!/bin/sh\n"
        "printf '%s\\n' \"$#\" \"$0\" \"$(pwd)\" > iniciado.tmp\n"
        "sleep 5\n"
        "mv iniciado.tmp iniciado\n");
    fs::permissions(jogo, fs::perms::owner_all);

    const auto antes = std::chrono::steady_clock::now();
    abrir_jogo(jogo);
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(3));

    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(pasta / "iniciado") && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(teste::ler_arquivo(pasta / "iniciado"), "0\n" + jogo.string() + "\n" + pasta.string() + "\n");
}

}
}
