#include "platform/arquivos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "platform/falhas.h"
#include "support/como_usuario.h"
#include "support/pasta_temporaria.h"

namespace velmoria {
namespace {

    namespace fs = std::filesystem;
    using plataforma::ArquivoNovo;
    using plataforma::Durabilidade;
    using plataforma::substituir_arquivo;

    std::vector<std::string> conteudo_da_pasta(const fs::path& pasta)
    {
        std::vector<std::string> nomes;
        for (const auto& entrada : fs::directory_iterator(pasta))
            nomes.push_back(entrada.path().filename().string());
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }

    // A launcher folder as the run has it: the record's place, and the run's
    // temporary download folder inside the install folder.
    struct Base {
        teste::PastaTemporaria pasta;
        fs::path tmp = pasta / "Velmoria" / "_baixando";
        Base() { fs::create_directories(tmp); }
    };

    TEST(SubstituirArquivo, CriaESubstituiOConteudoInteiroSemDeixarTemporarios)
    {
        Base base;
        const auto destino = base.pasta / "instalado.json";
        substituir_arquivo(destino, R"({"codigo": "aaaa", "dados": "bbbb"})", base.tmp);
        EXPECT_EQ(teste::ler_arquivo(destino), R"({"codigo": "aaaa", "dados": "bbbb"})");
        substituir_arquivo(destino, "{}", base.tmp);
        EXPECT_EQ(teste::ler_arquivo(destino), "{}");
        const std::string binario("\0\xff\r\n", 4);
        substituir_arquivo(destino, binario, base.tmp);
        EXPECT_EQ(teste::ler_arquivo(destino), binario);
        substituir_arquivo(destino, "", base.tmp);
        EXPECT_EQ(teste::ler_arquivo(destino), "");
        EXPECT_EQ(conteudo_da_pasta(base.pasta.caminho()), (std::vector<std::string> { "Velmoria", "instalado.json" }));
        EXPECT_TRUE(fs::is_empty(base.tmp));
    }

    TEST(SubstituirArquivo, ArquivoNovoTemPermissoesComunsEUmExistenteMantemAsSuas)
    {
        Base base;
        const auto novo = base.pasta / "novo.json";
        substituir_arquivo(novo, "x", base.tmp);
        EXPECT_EQ(fs::status(novo).permissions(), static_cast<fs::perms>(0644));
        const auto existente = base.pasta / "existente.json";
        teste::escrever_arquivo(existente, "antes");
        fs::permissions(existente, static_cast<fs::perms>(0600));
        substituir_arquivo(existente, "depois", base.tmp);
        EXPECT_EQ(fs::status(existente).permissions(), static_cast<fs::perms>(0600));
    }

    TEST(SubstituirArquivo, FalhaSemTocarNoDestinoNemDeixarTemporarios)
    {
        Base base;
        const auto& pasta = base.pasta;
        // A folder in the file's place, with something in it.
        const auto pasta_no_lugar = pasta / "instalado.json";
        teste::escrever_arquivo(pasta_no_lugar / "dentro", "intacto");
        try {
            substituir_arquivo(pasta_no_lugar, "{}", base.tmp);
            ADD_FAILURE() << "sem falha";
        } catch (const FalhaArquivo& f) {
            const std::string texto = f.what();
            EXPECT_NE(texto.find("instalado.json"), std::string::npos) << texto;
            EXPECT_EQ(texto.find('\n'), std::string::npos) << texto;
        }
        EXPECT_EQ(teste::ler_arquivo(pasta_no_lugar / "dentro"), "intacto");

        // A folder that does not exist.
        EXPECT_THROW(substituir_arquivo(pasta / "falta" / "instalado.json", "{}", base.tmp), FalhaArquivo);

        // A folder that may not be written: the old content stays (met as a player
        // meets it, also when the tests run as root).
        const auto protegida = pasta / "protegida";
        teste::escrever_arquivo(protegida / "instalado.json", "antigo");
        fs::permissions(protegida, static_cast<fs::perms>(0555));
        {
            const teste::ComoUsuario como_usuario;
            EXPECT_EQ(como_usuario.sem_efeito(), std::nullopt);
            EXPECT_THROW(substituir_arquivo(protegida / "instalado.json", "{}", base.tmp), FalhaArquivo);
            EXPECT_EQ(teste::ler_arquivo(protegida / "instalado.json"), "antigo");
        }
        fs::permissions(protegida, static_cast<fs::perms>(0755));

        EXPECT_EQ(conteudo_da_pasta(pasta.caminho()), (std::vector<std::string> { "Velmoria", "instalado.json", "protegida" }));
        EXPECT_EQ(conteudo_da_pasta(protegida), std::vector<std::string> { "instalado.json" });
        EXPECT_TRUE(fs::is_empty(base.tmp));
    }

    TEST(ArquivoNovo, OTemporarioFicaNaPastaTemporariaAteOFimESoElaOGuarda)
    {
        Base base;
        const auto alvo = base.pasta / "Velmoria" / "dados" / "mapa.bin";
        fs::create_directories(alvo.parent_path());
        teste::escrever_arquivo(alvo, "antigo");
        {
            ArquivoNovo novo(alvo, base.tmp);
            novo.escrever(std::string_view("novo"));
            const auto durante = conteudo_da_pasta(base.tmp);
            ASSERT_EQ(durante.size(), 1u);
            EXPECT_TRUE(durante[0].starts_with(plataforma::PREFIXO_TEMPORARIO)) << durante[0];
            EXPECT_EQ(durante[0].size(), plataforma::PREFIXO_TEMPORARIO.size() + 16) << durante[0];
            EXPECT_EQ(conteudo_da_pasta(alvo.parent_path()), std::vector<std::string> { "mapa.bin" });
            EXPECT_EQ(teste::ler_arquivo(alvo), "antigo");
            novo.concluir(0600, Durabilidade::comum);
        }
        EXPECT_EQ(teste::ler_arquivo(alvo), "novo");
        EXPECT_EQ(fs::status(alvo).permissions(), static_cast<fs::perms>(0600));
        EXPECT_TRUE(fs::is_empty(base.tmp));

        // Given up before the end: the target is as it was, the temporary gone.
        {
            ArquivoNovo abandonado(alvo, base.tmp);
            abandonado.escrever(std::string_view("pela metade"));
        }
        EXPECT_EQ(teste::ler_arquivo(alvo), "novo");
        EXPECT_TRUE(fs::is_empty(base.tmp));
    }

    TEST(ArquivoNovo, UmNomeJaTomadoNuncaESeguidoNemSobrescrito)
    {
        // Links and files under names of the scheme, many threads at once: each
        // new file finds a free name of its own, and what stood there is untouched.
        Base base;
        teste::escrever_arquivo(base.pasta / "fora.txt", "de outro dono");
        for (int i = 0; i < 50; ++i)
            fs::create_symlink(base.pasta / "fora.txt", base.tmp / (std::string(plataforma::PREFIXO_TEMPORARIO) + "link" + std::to_string(i)));
        const auto alvos = base.pasta / "Velmoria";
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 25; ++i) {
                    const auto alvo = alvos / ("a" + std::to_string(t) + "-" + std::to_string(i));
                    ArquivoNovo novo(alvo, base.tmp);
                    novo.escrever(std::string_view("x"));
                    novo.concluir(std::nullopt, Durabilidade::comum);
                }
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(teste::ler_arquivo(base.pasta / "fora.txt"), "de outro dono");
        EXPECT_EQ(conteudo_da_pasta(base.tmp).size(), 50u);
        EXPECT_EQ(conteudo_da_pasta(alvos).size(), 8u * 25u + 1u);
    }

    TEST(ArquivoNovo, EmOutroVolumeOTemporarioFicaAoLadoDoAlvo)
    {
        // No rename crosses volumes: a launcher folder on one disk and the game on
        // another still get their files, the temporary beside the target meanwhile.
        Base base;
        const fs::path longe = "/dev/shm/velmoria-volume-" + std::to_string(::getpid());
        struct stat a {};
        struct stat b {};
        if (::stat("/dev/shm", &a) != 0 || ::stat(base.tmp.c_str(), &b) != 0 || a.st_dev == b.st_dev)
            GTEST_SKIP() << "/dev/shm is no second volume here";
        fs::create_directories(longe);
        const auto alvo = longe / "instalado.json";
        {
            ArquivoNovo novo(alvo, base.tmp);
            novo.escrever(std::string_view("{}"));
            EXPECT_TRUE(fs::is_empty(base.tmp));
            EXPECT_EQ(conteudo_da_pasta(longe).size(), 1u);
            novo.concluir(std::nullopt, Durabilidade::no_disco);
        }
        EXPECT_EQ(conteudo_da_pasta(longe), std::vector<std::string> { "instalado.json" });
        EXPECT_EQ(teste::ler_arquivo(alvo), "{}");
        fs::remove_all(longe);
    }

    TEST(ArquivoGravado, OQueNaoEArquivoComumNuncaEEscritoNemEsperado)
    {
        teste::PastaTemporaria pasta;
        const auto fora = pasta / "fora.txt";
        teste::escrever_arquivo(fora, "de outro dono");
        const struct {
            const char* nome;
            std::function<void(const fs::path&)> preparar;
            bool gravado; // else refused with FalhaArquivo, the entry left as it was
        } casos[] = {
            { "nada", [](const fs::path&) {}, true },
            { "um arquivo maior", [](const fs::path& p) { teste::escrever_arquivo(p, std::string(5000, 'x')); }, true },
            { "um link para um arquivo de fora", [&](const fs::path& p) { fs::create_symlink(fora, p); }, true },
            { "um link quebrado", [&](const fs::path& p) { fs::create_symlink(pasta / "nao-existe", p); }, true },
            { "uma FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, false },
            { "uma pasta", [](const fs::path& p) { fs::create_directory(p); }, false },
        };
        for (const auto& caso : casos) {
            SCOPED_TRACE(caso.nome);
            const auto alvo = pasta / "server_config.txt";
            fs::remove_all(alvo);
            caso.preparar(alvo);
            const auto tipo = fs::symlink_status(alvo).type();
            if (caso.gravado) {
                plataforma::ArquivoGravado arquivo(alvo);
                arquivo.escrever(std::string_view("novo"));
                arquivo.fechar();
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(alvo)));
                EXPECT_EQ(teste::ler_arquivo(alvo), "novo");
            } else {
                EXPECT_THROW(plataforma::ArquivoGravado { alvo }, FalhaArquivo);
                EXPECT_EQ(fs::symlink_status(alvo).type(), tipo);
                EXPECT_EQ(plataforma::ler_arquivo_comum(alvo), std::nullopt);
            }
            EXPECT_EQ(teste::ler_arquivo(fora), "de outro dono");
        }
    }

    TEST(RemoverArquivo, UmLinkSaiSozinhoEUmaPastaFica)
    {
        teste::PastaTemporaria pasta;
        teste::escrever_arquivo(pasta / "alvo" / "dentro.txt", "fica");
        fs::create_directory_symlink(pasta / "alvo", pasta / "link");
        EXPECT_TRUE(plataforma::eh_link(pasta / "link"));
        EXPECT_FALSE(plataforma::eh_link(pasta / "alvo"));
        plataforma::remover_arquivo(pasta / "link");
        EXPECT_FALSE(fs::exists(fs::symlink_status(pasta / "link")));
        EXPECT_EQ(teste::ler_arquivo(pasta / "alvo" / "dentro.txt"), "fica");
        EXPECT_THROW(plataforma::remover_arquivo(pasta / "alvo"), FalhaArquivo);
        EXPECT_NO_THROW(plataforma::remover_arquivo(pasta / "ja-nao-existe"));
    }

}
}
