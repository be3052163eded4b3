#include "update/estado.h"

#include <gtest/gtest.h>

#include <thread>

namespace velmoria {
namespace {

TEST(EstadoLauncher, ValoresIniciais)
{
    EstadoLauncher estado;
    EXPECT_EQ(estado.mensagem.ler(), "Verificando atualizacoes...");
    EXPECT_EQ(estado.progresso.ler(), -1.0);
    EXPECT_EQ(estado.erro.ler(), "");
    EXPECT_FALSE(estado.terminou.ler());
    EXPECT_FALSE(estado.caminho_jogo.ler().has_value());
}

// The writer makes many stores of every field and then the final ones, terminou
// last; a reader that sees terminou must see the final values, and every text it
// reads along the way must be one that was stored whole.
TEST(EstadoLauncher, QuemVeTerminouVeOsValoresFinais)
{
    for (int rodada = 0; rodada < 200; ++rodada) {
        EstadoLauncher estado;
        const std::string longa(300, 'x');
        std::thread escritor([&] {
            estado.caminho_jogo.guardar(std::filesystem::path("/jogo/Velmoria.exe"));
            for (int i = 0; i < 200; ++i) {
                estado.progresso.guardar(i / 200.0);
                estado.mensagem.guardar(i % 2 ? longa : std::string("curta"));
            }
            estado.mensagem.guardar("final");
            estado.progresso.guardar(1.0);
            estado.erro.guardar("erro final");
            estado.terminou.guardar(true);
        });
        bool viu_fim = false;
        while (!viu_fim) {
            const auto mensagem = estado.mensagem.ler();
            ASSERT_TRUE(mensagem == "Verificando atualizacoes..." || mensagem == "curta" || mensagem == longa
                || mensagem == "final");
            if (estado.terminou.ler()) {
                viu_fim = true;
                EXPECT_EQ(estado.mensagem.ler(), "final");
                EXPECT_EQ(estado.progresso.ler(), 1.0);
                EXPECT_EQ(estado.erro.ler(), "erro final");
                EXPECT_EQ(estado.caminho_jogo.ler(), std::filesystem::path("/jogo/Velmoria.exe"));
            }
        }
        escritor.join();
    }
}

}
}
