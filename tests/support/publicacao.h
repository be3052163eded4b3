#pragma once

#include "configuracao.h"
#include "update/estado.h"
#include "update/json.h"
#include "support/construtor_zip.h"
#include "support/pasta_temporaria.h"
#include "support/servidor_http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the tests of the update run share: a launcher folder, a local server
// publishing a release, and the record as a run leaves it.
namespace velmoria::teste {

struct Membro {
    std::string nome;
    std::string conteudo;
    // Unix permission bits recorded in the archive; 0 records none.
    unsigned modo = 0;
};

// A ZIP archive holding the members, as bytes.
std::string zip_de(const std::vector<Membro>& membros);
// The archive's bytes, after danificar (when given) has worked on its file.
std::string zip_de(const ConstrutorZip& construtor, const std::function<void(const std::filesystem::path&)>& danificar = {});

std::string sha256_de(std::string_view bytes);

// The record's fields as a run left them.
struct Fim {
    std::string mensagem;
    double progresso;
    std::string erro;
    bool terminou;
    std::optional<std::filesystem::path> caminho_jogo;
};

Fim fim_de(const EstadoLauncher& estado);

// A launcher folder in a temporary folder and a server on 127.0.0.1 that
// publishes the manifest at /manifest.json (the run's settings point there) and
// the archives under /pacotes/. Time-outs are 1.5 s; texts are Portuguese.
class Publicacao : public ::testing::Test {
protected:
    void SetUp() override;

    // Serves the archive at /pacotes/<file name of arquivo>; gives its manifest entry.
    Json publicar(const std::string& arquivo, const std::string& bytes);
    Json publicar(const std::string& arquivo, const std::vector<Membro>& membros);
    void publicar_manifesto(const Json& pacotes, const Json& versao = "2.0");

    // Runs the update for this launcher folder on the calling thread.
    Fim rodar();

    // The archive names requested so far, in order.
    std::vector<std::string> pedidos_de_pacotes() const;
    std::string registro() const;
    void instalar_jogo();

    PastaTemporaria base;
    std::filesystem::path instalacao = base / "Velmoria";
    std::filesystem::path jogo = instalacao / "Velmoria.exe";
    std::filesystem::path baixando = instalacao / "_baixando";
    ServidorHttp servidor;
    // The settings every run of the test gets; a test may point it elsewhere.
    Configuracao configuracao { servidor.url("/manifest.json"), std::chrono::milliseconds(1500),
        std::chrono::milliseconds(1500) };
};

}
