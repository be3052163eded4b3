// The real entry of the update run, from a launcher folder of its own: the test
// driver is copied into a temporary folder and run there as a process.
#include "support/publicacao.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <thread>

namespace velmoria {
namespace {

namespace fs = std::filesystem;

std::string citar(const std::string& texto)
{
    std::string r = "'";
    for (const char c : texto)
        r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

class ExecucaoDoLauncher : public teste::Publicacao {
protected:
    void SetUp() override
    {
        Publicacao::SetUp();
        fs::copy_file(EXECUTAR_TRABALHO, base / "VelmoriaLauncher");
    }

    // The driver's "name=value" lines, run in English from another working folder.
    std::map<std::string, std::string> executar(const std::string& url, bool abrir = true)
    {
        const std::string linha = "cd / && env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=en_US.UTF-8 VELMORIA_PRAZO_MS=1500"
                                  " QUILLMOOR_MANIFESTO_URL="
            + citar(url) + " " + citar((base / "VelmoriaLauncher").string()) + (abrir ? " --abrir" : "");
        FILE* saida = popen(linha.c_str(), "r");
        EXPECT_NE(saida, nullptr);
        std::map<std::string, std::string> campos;
        std::array<char, 4096> buffer {};
        while (saida && std::fgets(buffer.data(), buffer.size(), saida)) {
            std::string l = buffer.data();
            if (!l.empty() && l.back() == '\n')
                l.pop_back();
            const auto igual = l.find('=');
            if (igual != std::string::npos)
                campos[l.substr(0, igual)] = l.substr(igual + 1);
        }
        if (saida) {
            EXPECT_EQ(pclose(saida), 0);
        }
        return campos;
    }

    // What the started game wrote down: its argument count, its working folder
    // and the settings file beside it.
    std::string inicio_do_jogo()
    {
        const auto marca = instalacao / "iniciado";
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(marca) && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!fs::exists(marca))
            return "(o jogo nao foi iniciado)";
        auto texto = teste::ler_arquivo(marca);
        fs::remove(marca);
        return texto;
    }
};

TEST_F(ExecucaoDoLauncher, InstalaIniciaEDepoisAbreAVersaoInstaladaSemConexao)
{
    const auto codigo = publicar("codigo.zip",
        { { "Velmoria.exe",
              "#!/bin/sh\n"
              "{ echo \"$#\"; pwd; cat server_config.txt; } > iniciado.tmp\n"
              "mv iniciado.tmp iniciado\n",
              0755 } });
    publicar_manifesto({ { "codigo", codigo } }, " 3.1 ");
    teste::escrever_arquivo(base / "server_config.txt", "ip=10.0.0.7\n");
    const std::string esperado = "0\n" + instalacao.string() + "\nip=10.0.0.7\n";

    auto campos = executar(servidor.url("/manifest.json"));
    EXPECT_EQ(campos["mensagem"], "Ready!");
    EXPECT_EQ(campos["progresso"], "1");
    EXPECT_EQ(campos["erro"], "");
    EXPECT_EQ(campos["terminou"], "1");
    EXPECT_EQ(campos["caminho_jogo"], jogo.string());
    EXPECT_EQ(inicio_do_jogo(), esperado);
    EXPECT_EQ(registro(), "{\"codigo\": \"" + codigo["sha256"].get<std::string>() + "\"}");

    campos = executar(servidor.url("/manifest.json"));
    EXPECT_EQ(campos["mensagem"], "All up to date!");
    EXPECT_EQ(inicio_do_jogo(), esperado);

    teste::escrever_arquivo(base / "server_config.txt", "ip=10.0.0.8\n");
    servidor.status("/fora.json", 503);
    campos = executar(servidor.url("/fora.json"));
    EXPECT_EQ(campos["mensagem"], "No connection \xE2\x80\x94 opening the installed version");
    EXPECT_EQ(campos["progresso"], "-1");
    EXPECT_EQ(inicio_do_jogo(), "0\n" + instalacao.string() + "\nip=10.0.0.8\n");
    EXPECT_EQ(pedidos_de_pacotes().size(), 1u);
}

TEST_F(ExecucaoDoLauncher, SemJogoESemManifestoMostraOErro)
{
    servidor.status("/fora.json", 404);
    const auto campos = executar(servidor.url("/fora.json"));
    EXPECT_TRUE(campos.at("erro").starts_with("Could not fetch the game: ")) << campos.at("erro");
    EXPECT_EQ(campos.at("terminou"), "1");
    EXPECT_EQ(campos.at("caminho_jogo"), jogo.string());
    EXPECT_FALSE(fs::exists(instalacao));
}

}
}
