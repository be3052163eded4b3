#include "update/trabalho.h"

#include "configuracao.h"
#include "platform/utf8.h"
#include "support/publicacao.h"
#include "support/servidor_bruto.h"
#include "update/json.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace velmoria {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string INICIAL = EstadoLauncher().mensagem.ler();
const std::string SEM_CONEXAO = "Sem conexao \xE2\x80\x94 abrindo a versao instalada";
const std::string FALHA_ATUALIZAR = "Falha ao atualizar \xE2\x80\x94 abrindo a versao atual";
const std::string ERRO_BUSCAR = "Nao foi possivel buscar o jogo: ";
const std::string ERRO_INSTALAR = "Falha ao instalar: ";

using Atualizacao = teste::Publicacao;
using teste::sha256_de;
using teste::zip_de;

TEST_F(Atualizacao, PrimeiraInstalacaoEmOrdemDePontoDeCodigoTerminaPronto)
{
    const auto zeta = publicar("Zeta.zip", { { "Zeta/a.txt", "zeta" } });
    const auto alpha = publicar("alpha.zip", { { "alpha/b.txt", "alpha" }, { "alpha/sub/c.txt", "c" } });
    const auto codigo = publicar("codigo.zip", { { "Velmoria.exe", "executavel" } });
    publicar_manifesto({ { "codigo", codigo }, { "alpha", alpha }, { "Zeta", zeta } });

    const auto fim = rodar();

    EXPECT_EQ(fim.mensagem, "Pronto!");
    EXPECT_EQ(fim.progresso, 1.0);
    EXPECT_EQ(fim.erro, "");
    EXPECT_TRUE(fim.terminou);
    EXPECT_EQ(fim.caminho_jogo, jogo);
    EXPECT_EQ(pedidos_de_pacotes(), (std::vector<std::string> { "Zeta.zip", "alpha.zip", "codigo.zip" }));
    EXPECT_EQ(teste::ler_arquivo(jogo), "executavel");
    EXPECT_EQ(teste::ler_arquivo(instalacao / "alpha" / "sub" / "c.txt"), "c");
    EXPECT_EQ(teste::ler_arquivo(instalacao / "Zeta" / "a.txt"), "zeta");
    EXPECT_FALSE(fs::exists(baixando));
    EXPECT_EQ(registro(),
        "{\"Zeta\": \"" + zeta["sha256"].get<std::string>() + "\", \"alpha\": \"" + alpha["sha256"].get<std::string>()
            + "\", \"codigo\": \"" + codigo["sha256"].get<std::string>() + "\"}");
}

TEST_F(Atualizacao, NadaPendenteComOJogoTerminaTudoAtualizadoSemTocarEmNada)
{
    const auto codigo = publicar("codigo.zip", { { "Velmoria.exe", "novo" } });
    publicar_manifesto({ { "codigo", codigo } });
    instalar_jogo();
    const std::string gravado = "{\n  \"codigo\" : \"" + codigo["sha256"].get<std::string>() + "\"\n}\n";
    teste::escrever_arquivo(base / "instalado.json", gravado);
    teste::escrever_arquivo(baixando / "sobra.parcial", "de antes");

    const auto fim = rodar();

    EXPECT_EQ(fim.mensagem, "Tudo atualizado!");
    EXPECT_EQ(fim.progresso, 1.0);
    EXPECT_EQ(fim.erro, "");
    EXPECT_TRUE(fim.terminou);
    EXPECT_EQ(registro(), gravado);
    EXPECT_EQ(teste::ler_arquivo(baixando / "sobra.parcial"), "de antes");
    EXPECT_EQ(teste::ler_arquivo(jogo), "jogo instalado");
    EXPECT_TRUE(pedidos_de_pacotes().empty());
}

TEST_F(Atualizacao, SemPacotesESemJogoCriaELimpaAsPastasETerminaPronto)
{
    for (const Json& pacotes : { Json(), Json::object(), Json(false) }) {
        SCOPED_TRACE(pacotes.dump());
        publicar_manifesto(pacotes);
        teste::escrever_arquivo(baixando / "sobra.parcial", "de antes");
        const auto fim = rodar();
        EXPECT_EQ(fim.mensagem, "Pronto!");
        EXPECT_EQ(fim.progresso, 1.0);
        EXPECT_EQ(fim.erro, "");
        EXPECT_TRUE(fs::is_directory(instalacao));
        EXPECT_FALSE(fs::exists(baixando));
        EXPECT_FALSE(fs::exists(base / "instalado.json"));
    }
}

TEST_F(Atualizacao, PastaDeInstalacaoApagadaComORegistroEmDiaNaoReinstala)
{
    const auto codigo = publicar("codigo.zip", { { "Velmoria.exe", "x" } });
    publicar_manifesto({ { "codigo", codigo } });
    teste::escrever_arquivo(base / "instalado.json", escrever_json({ { "codigo", codigo["sha256"] } }));
    const auto fim = rodar();
    EXPECT_EQ(fim.mensagem, "Pronto!");
    EXPECT_TRUE(pedidos_de_pacotes().empty());
    EXPECT_FALSE(fs::exists(jogo));
}

TEST_F(Atualizacao, ConsultaQueFalhaComOJogoTerminaSemConexaoSemTocarEmNada)
{
    instalar_jogo();
    teste::escrever_arquivo(base / "instalado.json", "{\"codigo\": \"1\"}\n");
    teste::escrever_arquivo(baixando / "sobra.parcial", "de antes");
    servidor.status("/404.json", 404);
    servidor.status("/500.json", 500, "{}");
    servidor.corpo("/ruim.json", "{\"pacotes\": ");
    servidor.corpo("/bom.json", "\xEF\xBB\xBF{}");
    servidor.corpo("/lista.json", "[1, 2]");
    servidor.corpo("/latin1.json", "{\"versao\": \"\xE7\"}");
    servidor.corpo("/fundo.json", std::string(100000, '['));
    servidor.corpo("/pacotes-texto.json", R"({"pacotes": "codigo.zip"})");
    servidor.corpo("/entrada-texto.json", R"({"pacotes": {"codigo": "codigo.zip"}})");
    servidor.corpo("/sem-sha.json", R"({"pacotes": {"codigo": {"url": "http://127.0.0.1:1/x.zip", "arquivo": "x.zip"}}})");
    teste::ServidorBruto mudo(teste::roteiros::silencio(5s));
    teste::ServidorBruto malformado(teste::roteiros::status_malformado());

    for (const std::string& url : { servidor.url("/404.json"), servidor.url("/500.json"), servidor.url("/ruim.json"),
             servidor.url("/bom.json"), servidor.url("/lista.json"), servidor.url("/latin1.json"),
             servidor.url("/fundo.json"), servidor.url("/pacotes-texto.json"), servidor.url("/entrada-texto.json"),
             servidor.url("/sem-sha.json"), mudo.url("/manifest.json"), malformado.url("/manifest.json"),
             std::string("sem-esquema/manifest.json") }) {
        SCOPED_TRACE(url);
        configuracao.manifesto_url = url;
        const auto fim = rodar();
        EXPECT_EQ(fim.mensagem, SEM_CONEXAO);
        EXPECT_EQ(fim.progresso, -1.0);
        EXPECT_EQ(fim.erro, "");
        EXPECT_TRUE(fim.terminou);
        EXPECT_EQ(fim.caminho_jogo, jogo);
        EXPECT_EQ(registro(), "{\"codigo\": \"1\"}\n");
        EXPECT_EQ(teste::ler_arquivo(baixando / "sobra.parcial"), "de antes");
    }
}

TEST_F(Atualizacao, ConsultaQueFalhaSemJogoMostraOErroComADescricao)
{
    servidor.status("/404.json", 404);
    servidor.corpo("/latin1.json", "{\"versao\": \"\xE7\"}");
    servidor.corpo("/sem-sha.json", R"({"pacotes": {"codigo": {}}})");
    for (const std::string& url : { servidor.url("/404.json"), servidor.url("/latin1.json"), servidor.url("/sem-sha.json") }) {
        SCOPED_TRACE(url);
        configuracao.manifesto_url = url;
        const auto fim = rodar();
        EXPECT_TRUE(fim.erro.starts_with(ERRO_BUSCAR)) << fim.erro;
        EXPECT_GT(fim.erro.size(), ERRO_BUSCAR.size());
        EXPECT_EQ(fim.erro.find('\n'), std::string::npos);
        EXPECT_EQ(fim.mensagem, INICIAL);
        EXPECT_EQ(fim.progresso, -1.0);
        EXPECT_TRUE(fim.terminou);
        EXPECT_FALSE(fs::exists(instalacao));
    }
}

// A record the run cannot use, whatever it holds, counts as empty: every
// package is fetched again and the record is rewritten whole, so that no such
// file keeps the launcher from ever repairing it.
TEST_F(Atualizacao, RegistroQueNaoServeContaComoVazioEEReescrito)
{
    const auto codigo = publicar("codigo.zip", { { "Velmoria.exe", "x" } });
    publicar_manifesto({ { "codigo", codigo } });
    const std::string sha = codigo["sha256"];
    const auto arquivo = base / "instalado.json";
    struct Caso {
        const char* nome;
        std::string conteudo;
    };
    const Caso casos[] = {
        { "vazio", "" },
        { "cortado", "{\"codigo\": \"" },
        { "so uma marca de ordem", "\xEF\xBB\xBF" },
        { "lista JSON", "[]" },
        { "lista com o resumo certo", "[\"" + sha + "\"]" },
        { "texto JSON", "\"codigo\"" },
        { "numero JSON", "7" },
        { "nao UTF-8", "{\"codigo\": \"\xFF\"}" },
        { "nao UTF-8 com o resumo certo", "{\"codigo\": \"" + sha + "\", \"x\": \"\xC3\"}" },
    };
    for (const bool com_jogo : { false, true }) {
        for (const auto& caso : casos) {
            SCOPED_TRACE(std::string(caso.nome) + (com_jogo ? ", com o jogo" : ", sem o jogo"));
            fs::remove_all(instalacao);
            if (com_jogo)
                instalar_jogo();
            teste::escrever_arquivo(arquivo, caso.conteudo);
            const auto antes = pedidos_de_pacotes().size();
            const auto fim = rodar();
            EXPECT_EQ(fim.mensagem, "Pronto!");
            EXPECT_EQ(fim.erro, "");
            EXPECT_TRUE(fim.terminou);
            EXPECT_EQ(pedidos_de_pacotes().size(), antes + 1);
            EXPECT_EQ(teste::ler_arquivo(jogo), "x");
            EXPECT_EQ(registro(), escrever_json({ { "codigo", sha } }));
        }
    }
}

TEST_F(Atualizacao, RegistroQueNaoPodeSerGravadoFalhaOPacoteEORepeteDepois)
{
    const auto codigo = publicar("codigo.zip", { { "Velmoria.exe", "x" } });
    publicar_manifesto({ { "codigo", codigo } });
    fs::create_directory(base / "instalado.json");
    for (int vez = 0; vez < 2; ++vez) {
        const auto fim = rodar();
        // The package that brought the game is in place, but unrecorded.
        EXPECT_EQ(fim.mensagem, FALHA_ATUALIZAR);
        EXPECT_EQ(teste::ler_arquivo(jogo), "x");
        EXPECT_FALSE(fs::exists(baixando));
    }
    EXPECT_EQ(pedidos_de_pacotes().size(), 2u);
}

TEST_F(Atualizacao, FalhaNoSegundoDeTresComOJogoTerminaFalhaAtualizar)
{
    const auto a = publicar("a.zip", { { "a/1.txt", "1" } });
    const auto c = publicar("c.zip", { { "c/3.txt", "3" } });
    Json b = { { "url", servidor.url("/pacotes/b.zip") }, { "arquivo", "b.zip" }, { "sha256", std::string(64, 'b') } };
    servidor.status("/pacotes/b.zip", 404);
    publicar_manifesto({ { "c", c }, { "b", b }, { "a", a } });
    instalar_jogo();
    teste::escrever_arquivo(base / "instalado.json", "{\"velho\": [1, {\"x\": null}], \"b\": \"antigo\"}");

    const auto fim = rodar();

    EXPECT_EQ(fim.mensagem, FALHA_ATUALIZAR);
    EXPECT_EQ(fim.progresso, 0.0);
    EXPECT_EQ(fim.erro, "");
    EXPECT_TRUE(fim.terminou);
    EXPECT_EQ(pedidos_de_pacotes(), (std::vector<std::string> { "a.zip", "b.zip" }));
    EXPECT_EQ(teste::ler_arquivo(instalacao / "a" / "1.txt"), "1");
    EXPECT_FALSE(fs::exists(instalacao / "c"));
    EXPECT_FALSE(fs::exists(baixando));
    EXPECT_EQ(registro(), "{\"velho\": [1, {\"x\": null}], \"b\": \"antigo\", \"a\": \"" + a["sha256"].get<std::string>() + "\"}");
}

TEST_F(Atualizacao, FalhasProprias)
{
    struct Caso {
        const char* nome;
        Json entrada;
        std::string texto;
        std::vector<std::string> pedidos;
        double progresso;
    };
    auto corrompido = publicar("pasta/sub/codigo.zip", { { "Velmoria.exe", "x" } });
    corrompido["sha256"] = std::string(64, '0');
    auto maiusculo = publicar("codigo.zip", { { "Velmoria.exe", "x" } });
    std::string sha = maiusculo["sha256"];
    std::transform(sha.begin(), sha.end(), sha.begin(), [](char ch) { return static_cast<char>(std::toupper(ch)); });
    maiusculo["sha256"] = sha;
    const Caso casos[] = {
        { "sem url", { { "arquivo", "../codigo.zip" }, { "sha256", std::string(64, 'a') } },
            "pacote ../codigo.zip sem URL no manifesto", {}, -1.0 },
        { "url vazia", { { "url", "" }, { "arquivo", "codigo.zip" }, { "sha256", std::string(64, 'a') } },
            "pacote codigo.zip sem URL no manifesto", {}, -1.0 },
        { "resumo diferente", corrompido, "pasta/sub/codigo.zip chegou corrompido", { "codigo.zip" }, 1.0 },
        { "resumo em maiusculas", maiusculo, "codigo.zip chegou corrompido", { "codigo.zip" }, 1.0 },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        publicar_manifesto({ { "codigo", caso.entrada } });
        const auto antes = pedidos_de_pacotes().size();
        // The same end at every start: the package never gets recorded.
        for (int vez = 0; vez < 2; ++vez) {
            const auto fim = rodar();
            EXPECT_EQ(fim.erro, ERRO_INSTALAR + caso.texto);
            EXPECT_EQ(fim.mensagem, "Instalando o jogo...");
            EXPECT_EQ(fim.progresso, caso.progresso);
            EXPECT_TRUE(fim.terminou);
            EXPECT_FALSE(fs::exists(jogo));
            EXPECT_FALSE(fs::exists(baixando));
            EXPECT_FALSE(fs::exists(base / "instalado.json"));
        }
        auto pedidos = pedidos_de_pacotes();
        pedidos.erase(pedidos.begin(), pedidos.begin() + static_cast<std::ptrdiff_t>(antes));
        std::vector<std::string> esperados = caso.pedidos;
        esperados.insert(esperados.end(), caso.pedidos.begin(), caso.pedidos.end());
        EXPECT_EQ(pedidos, esperados);
    }
}

// A failure may quote a whole hostile document; the screen wraps and draws {e}
// in every frame. Whichever way the run ends, {e} is one short line, cut
// between characters.
TEST_F(Atualizacao, ODetalheDoErroEUmaLinhaCurta)
{
    std::string longo = "linha um\nlinha dois\r\t";
    for (int i = 0; i < 2000; ++i)
        longo += "\xC3\xA7";
    servidor.corpo("/json-longo.json", "{\"versao\": \"" + longo + std::string(1 << 20, 'x'));
    const std::string sha = std::string(64, 'a');
    struct Caso {
        const char* nome;
        std::string manifesto;
        Json pacotes;
        std::string comeco;
    };
    const Caso casos[] = {
        { "falha propria", "/manifest.json", { { "codigo", { { "arquivo", longo }, { "sha256", sha } } } },
            ERRO_INSTALAR + "pacote linha um linha dois  \xC3\xA7" },
        { "url que nao e texto", "/manifest.json", { { "codigo", { { "url", 42 }, { "arquivo", longo }, { "sha256", sha } } } },
            ERRO_INSTALAR + "pacote linha um linha dois  \xC3\xA7" },
        { "entrada sem sha256", "/manifest.json", { { longo, Json::object() } }, ERRO_BUSCAR + "pacote linha um linha dois  \xC3\xA7" },
        { "manifesto que nao e JSON", "/json-longo.json", Json::object(), ERRO_BUSCAR },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        publicar_manifesto(caso.pacotes);
        configuracao.manifesto_url = servidor.url(caso.manifesto);
        const auto fim = rodar();
        EXPECT_TRUE(fim.terminou);
        EXPECT_TRUE(fim.erro.starts_with(caso.comeco)) << fim.erro;
        EXPECT_TRUE(utf8_valido(fim.erro));
        EXPECT_TRUE(std::none_of(fim.erro.begin(), fim.erro.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
        const auto caracteres = std::count_if(fim.erro.begin(), fim.erro.end(), [](char c) { return (c & 0xC0) != 0x80; });
        EXPECT_LE(caracteres, 400) << fim.erro;
        if (caso.comeco != ERRO_BUSCAR) {
            EXPECT_TRUE(fim.erro.ends_with("...")) << fim.erro;
        }
    }
}

TEST_F(Atualizacao, ORegistroReescritoGuardaAOrdemAntigaEAcrescentaONovo)
{
    const auto zeta = publicar("zeta.zip", { { "z.txt", "z" } });
    const auto musica = publicar("musica.zip", { { "m.txt", "m" } });
    const auto alpha = publicar("alpha.zip", { { "a.txt", "a" } });
    publicar_manifesto({ { "zeta", zeta }, { "m\xC3\xBAsica", musica }, { "alpha", alpha } });
    instalar_jogo();
    teste::escrever_arquivo(base / "instalado.json",
        "{\n  \"zeta\": \"velho\",\n  \"alpha\": \"" + alpha["sha256"].get<std::string>()
            + "\",\n  \"fora\": \"\\u00e9\\ud83d\\ude00\\n\", \"n\": 1.5\n}\n");

    const auto fim = rodar();

    EXPECT_EQ(fim.mensagem, "Pronto!");
    EXPECT_EQ(pedidos_de_pacotes(), (std::vector<std::string> { "musica.zip", "zeta.zip" }));
    EXPECT_EQ(registro(),
        "{\"zeta\": \"" + zeta["sha256"].get<std::string>() + "\", \"alpha\": \"" + alpha["sha256"].get<std::string>()
            + "\", \"fora\": \"\\u00e9\\ud83d\\ude00\\n\", \"n\": 1.5, \"m\\u00fasica\": \"" + musica["sha256"].get<std::string>()
            + "\"}");
    // Read back, the escaped name is the same package: nothing is pending any more.
    const auto depois = rodar();
    EXPECT_EQ(depois.mensagem, "Tudo atualizado!");
}

TEST_F(Atualizacao, UmPacoteQueTrazOJogoFazDaFalhaSeguinteUmaFalhaAtualizar)
{
    const auto codigo = publicar("codigo.zip", { { "Velmoria.exe", "x" } });
    const Json musica = { { "url", servidor.url("/pacotes/musica.zip") }, { "arquivo", "musica.zip" }, { "sha256", std::string(64, 'f') } };
    servidor.status("/pacotes/musica.zip", 500);
    publicar_manifesto({ { "codigo", codigo }, { "musica", musica } });
    const auto fim = rodar();
    EXPECT_EQ(fim.mensagem, FALHA_ATUALIZAR);
    EXPECT_EQ(fim.erro, "");
    EXPECT_EQ(teste::ler_arquivo(jogo), "x");
    EXPECT_EQ(registro(), escrever_json({ { "codigo", codigo["sha256"] } }));
}

TEST_F(Atualizacao, ArquivoComPartesDePastaBaixaSoPeloUltimoNomeDentroDeBaixando)
{
    const std::string bytes = zip_de({ { "Velmoria.exe", "x" } });
    servidor.lento("/pacotes/codigo.zip", bytes, bytes.size() / 2 + 1, 400ms);
    const Json entrada = { { "url", servidor.url("/pacotes/codigo.zip") }, { "arquivo", "../../fora/x.y.zip" },
        { "sha256", sha256_de(bytes) } };
    publicar_manifesto({ { "codigo", entrada } });

    std::atomic<bool> visto { false };
    std::atomic<bool> parar { false };
    std::thread olhar([&] {
        while (!parar && !visto)
            visto = fs::exists(baixando / "x.y.parcial");
    });
    const auto fim = rodar();
    parar = true;
    olhar.join();

    EXPECT_EQ(fim.mensagem, "Pronto!");
    EXPECT_TRUE(visto);
    EXPECT_EQ(teste::ler_arquivo(jogo), "x");
    EXPECT_FALSE(fs::exists(base / "fora"));
    EXPECT_FALSE(fs::exists(base.caminho().parent_path() / "fora"));
}

TEST_F(Atualizacao, ArquivoQueNaoNomeiaArquivoFalhaSemPedido)
{
    for (const char* arquivo : { "", ".", "..", "pasta/" }) {
        SCOPED_TRACE(arquivo);
        const Json entrada = { { "url", servidor.url("/pacotes/codigo.zip") }, { "arquivo", arquivo }, { "sha256", std::string(64, 'a') } };
        publicar_manifesto({ { "codigo", entrada } });
        const auto fim = rodar();
        EXPECT_TRUE(fim.erro.starts_with(ERRO_INSTALAR)) << fim.erro;
        EXPECT_EQ(fim.progresso, 0.0);
        EXPECT_TRUE(fim.terminou);
        EXPECT_FALSE(fs::exists(baixando));
    }
    EXPECT_TRUE(pedidos_de_pacotes().empty());
}

TEST_F(Atualizacao, PacoteRedirecionadoLevaOCabecalhoEmCadaPedido)
{
    const auto codigo = publicar("codigo.zip", { { "Velmoria.exe", "x" } });
    servidor.cadeia_de_redirecionamentos("/r", 2, "/pacotes/codigo.zip", 307);
    Json entrada = codigo;
    entrada["url"] = servidor.url("/r");
    publicar_manifesto({ { "codigo", entrada } });
    EXPECT_EQ(rodar().mensagem, "Pronto!");
    for (const char* caminho : { "/manifest.json", "/r", "/r/1", "/pacotes/codigo.zip" }) {
        SCOPED_TRACE(caminho);
        const auto pedidos = servidor.pedidos(caminho);
        ASSERT_EQ(pedidos.size(), 1u);
        EXPECT_EQ(pedidos[0].cabecalho("User-Agent"), "Velmoria-Launcher");
    }
}

TEST_F(Atualizacao, SobraEmBaixandoQueNaoSaiParaALimpezaEmSilencio)
{
    publicar_manifesto(Json::object());
    teste::escrever_arquivo(baixando / "presa" / "dentro", "x");
    const auto fim = rodar();
    EXPECT_EQ(fim.mensagem, "Pronto!");
    EXPECT_TRUE(fim.terminou);
    EXPECT_TRUE(fs::exists(baixando / "presa" / "dentro"));
}

TEST_F(Atualizacao, MembrosComCaminhosPerigososFicamDentroDaPastaDeInstalacao)
{
    const auto bytes = zip_de(teste::ConstrutorZip()
                                  .arquivo("../fora.txt", "1")
                                  .arquivo("/absoluto/x.txt", "2")
                                  .arquivo("C:\\unidade\\y.txt", "3")
                                  .arquivo("a/../../../z.txt", "4")
                                  .link("atalho", "../../fora")
                                  .arquivo("Velmoria.exe", "x", 0755));
    publicar_manifesto({ { "codigo", publicar("codigo.zip", bytes) } });

    const auto fim = rodar();

    EXPECT_EQ(fim.mensagem, "Pronto!");
    EXPECT_EQ(teste::ler_arquivo(instalacao / "fora.txt"), "1");
    EXPECT_EQ(teste::ler_arquivo(instalacao / "absoluto" / "x.txt"), "2");
    EXPECT_EQ(teste::ler_arquivo(instalacao / "unidade" / "y.txt"), "3");
    EXPECT_EQ(teste::ler_arquivo(instalacao / "a" / "z.txt"), "4");
    EXPECT_FALSE(fs::is_symlink(instalacao / "atalho"));
    std::vector<std::string> na_base;
    for (const auto& entrada : fs::directory_iterator(base.caminho()))
        na_base.push_back(entrada.path().filename().string());
    std::sort(na_base.begin(), na_base.end());
    EXPECT_EQ(na_base, (std::vector<std::string> { "Velmoria", "instalado.json" }));
    EXPECT_FALSE(fs::exists(base.caminho().parent_path() / "fora.txt"));
    EXPECT_FALSE(fs::exists(base.caminho().parent_path() / "z.txt"));
}

TEST_F(Atualizacao, MembroSobBaixandoNaoTravaALimpezaNemOsDownloadsSeguintes)
{
    // Had arte.zip made the folder _baixando/codigo.parcial, codigo.zip could not be
    // downloaded, and no clean-up could remove it: not in this run, not in any later one.
    const auto arte = publicar("arte.zip",
        { { "_baixando/codigo.parcial/x", "preso" }, { "_baixando/sobra.txt", "preso" }, { "arte/a.txt", "a" } });
    publicar_manifesto({ { "arte", arte }, { "codigo", publicar("codigo.zip", { { "Velmoria.exe", "versao 1" } }) } });
    EXPECT_EQ(rodar().mensagem, "Pronto!");
    EXPECT_EQ(teste::ler_arquivo(jogo), "versao 1");
    EXPECT_EQ(teste::ler_arquivo(instalacao / "arte" / "a.txt"), "a");
    EXPECT_FALSE(fs::exists(baixando));

    publicar_manifesto({ { "arte", arte }, { "codigo", publicar("codigo.zip", { { "Velmoria.exe", "versao 2" } }) } });
    EXPECT_EQ(rodar().mensagem, "Pronto!");
    EXPECT_EQ(teste::ler_arquivo(jogo), "versao 2");
    EXPECT_FALSE(fs::exists(baixando));
}

TEST_F(Atualizacao, PastasQueNaoPodemSerCriadasEncerramComoAFalhaDeUmPacote)
{
    const auto codigo = publicar("codigo.zip", { { "Velmoria.exe", "x" } });
    publicar_manifesto({ { "codigo", codigo } });

    teste::escrever_arquivo(base / "Velmoria", "um arquivo no lugar da pasta");
    auto fim = rodar();
    EXPECT_TRUE(fim.erro.starts_with(ERRO_INSTALAR)) << fim.erro;
    EXPECT_GT(fim.erro.size(), ERRO_INSTALAR.size());
    EXPECT_TRUE(fim.terminou);
    EXPECT_EQ(teste::ler_arquivo(base / "Velmoria"), "um arquivo no lugar da pasta");

    fs::remove(base / "Velmoria");
    instalar_jogo();
    teste::escrever_arquivo(baixando, "um arquivo no lugar da pasta");
    fim = rodar();
    EXPECT_EQ(fim.mensagem, FALHA_ATUALIZAR);
    EXPECT_EQ(fim.erro, "");
    EXPECT_TRUE(fim.terminou);
    EXPECT_EQ(teste::ler_arquivo(baixando), "um arquivo no lugar da pasta");
    EXPECT_TRUE(pedidos_de_pacotes().empty());
}

}
}
