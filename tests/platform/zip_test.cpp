#include "platform/zip.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <map>

#include "platform/arquivos.h"
#include "platform/falhas.h"
#include "platform/utf8.h"
#include "support/construtor_zip.h"
#include "zip_teste.h"
#include "support/descritores.h"
#include "support/pasta_temporaria.h"

namespace velmoria {
namespace {

    namespace fs = std::filesystem;
    using plataforma::caminho_membro_seguro;
    using teste::ConstrutorZip;
    using teste::arvore;
    using teste::descritores_abertos;
    using teste::extrair;


    TEST(CaminhoMembroSeguro, DescartaUnidadeRaizVaziosPontoEPontoPonto)
    {
        const struct {
            const char* nome;
            std::optional<const char*> esperado;
        } casos[] = {
            {"a/b.txt", "a/b.txt"},
            {"a\\b\\c.txt", "a/b/c.txt"},
            {"./a/./b/", "a/b"},
            {"a//b", "a/b"},
            {"../x", "x"},
            {"..\\..\\x", "x"},
            {"a/../../b", "a/b"},
            {"/etc/x", "etc/x"},
            {"\\etc\\x", "etc/x"},
            {"C:\\x", "x"},
            {"c:/Windows/x", "Windows/x"},
            {"C:x", "x"},
            {"\\\\server\\share\\x", "x"},
            {"//server/share/x/y", "x/y"},
            {"\\\\?\\C:\\x", "x"},
            {"ab:c", "ab:c"},
            // Windows joins a drive met anywhere as a new root: it goes wherever it stands.
            {"a/C:/b", "a/b"},
            {"a/C:x/b", "a/x/b"},
            {"a\\D:E:b", "a/b"},
            {"1:x", "x"},
            {"\xc3\xa9:x", "x"},
            {":::x", ":x"},
            {"\xf0\x9f\x98\x80:x", "\xf0\x9f\x98\x80:x"},
            {"caf\xc3\xa9/\xc3\xb1.txt", "caf\xc3\xa9/\xc3\xb1.txt"},
            {"...", "..."},
            {"", std::nullopt},
            {"/", std::nullopt},
            {".", std::nullopt},
            {"..", std::nullopt},
            {"./../", std::nullopt},
            {"C:", std::nullopt},
            {"C:\\", std::nullopt},
            {"\\\\server\\share", std::nullopt},
            {"\\\\server\\share\\", std::nullopt},
        };
        for (const auto& caso : casos) {
            SCOPED_TRACE(caso.nome);
            const auto obtido = caminho_membro_seguro(caso.nome);
            if (!caso.esperado) {
                EXPECT_FALSE(obtido) << texto_utf8(*obtido);
                continue;
            }
            ASSERT_TRUE(obtido);
            EXPECT_EQ(*obtido, caminho_utf8(*caso.esperado));
            EXPECT_TRUE(obtido->is_relative());
        }
    }

    TEST(ExtrairZip, CriaPastasESubstituiArquivosSemApagarOsOutros)
    {
        teste::PastaTemporaria pasta;
        const auto destino = pasta / "Velmoria";
        teste::escrever_arquivo(destino / "dados" / "velho.pak", "versao antiga");
        teste::escrever_arquivo(destino / "dados" / "do-jogador.cfg", "meu");
        const std::string grande = teste::bytes_aleatorios(3 * (1 << 20) + 11);
        ConstrutorZip()
            .pasta("dados/")
            .pasta("vazia/")
            .arquivo("dados/velho.pak", "versao nova")
            .arquivo("dados/grande.pak", grande, 0644, ConstrutorZip::Metodo::guardar)
            .arquivo("dados/grande-comprimido.pak", grande)
            .arquivo("fundo/de/tudo/a.txt", "sem pastas no arquivo")
            .arquivo("vazio.txt", "")
            .gravar(pasta / "pacote.zip");
        extrair(pasta / "pacote.zip", destino);

        const std::map<std::string, std::string> esperado {
            {"dados", "<pasta>"},
            {"dados/velho.pak", "versao nova"},
            {"dados/do-jogador.cfg", "meu"},
            {"dados/grande.pak", grande},
            {"dados/grande-comprimido.pak", grande},
            {"vazia", "<pasta>"},
            {"fundo", "<pasta>"},
            {"fundo/de", "<pasta>"},
            {"fundo/de/tudo", "<pasta>"},
            {"fundo/de/tudo/a.txt", "sem pastas no arquivo"},
            {"vazio.txt", ""},
        };
        EXPECT_TRUE(arvore(destino) == esperado);

        // The same archive again over its own result.
        extrair(pasta / "pacote.zip", destino);
        EXPECT_TRUE(arvore(destino) == esperado);
    }

    // A release packed with BZip2 must install on every system the launcher is built for.
    TEST(ExtrairZip, MembrosBzip2ChegamInteirosEmTodosOsSistemas)
    {
        teste::PastaTemporaria pasta;
        // Larger than three of bzip2's 900 kB blocks, half of it compressible.
        const std::string grande = teste::bytes_aleatorios(1500000) + std::string(1500000, 'v');
        ConstrutorZip()
            .arquivo("dados/grande.pak", grande, 0644, ConstrutorZip::Metodo::bzip2)
            .arquivo("leia.txt", "texto pequeno", 0644, ConstrutorZip::Metodo::bzip2)
            .arquivo("vazio.txt", "", 0644, ConstrutorZip::Metodo::bzip2)
            .gravar(pasta / "pacote.zip");

        // The members really are BZip2 (an empty one may be stored as is).
        int erro = 0;
        zip_t* zip = zip_open(texto_utf8(pasta / "pacote.zip").c_str(), ZIP_RDONLY, &erro);
        ASSERT_NE(zip, nullptr);
        for (const char* nome : { "dados/grande.pak", "leia.txt" }) {
            zip_stat_t st;
            ASSERT_EQ(zip_stat(zip, nome, 0, &st), 0) << nome;
            EXPECT_EQ(st.comp_method, ZIP_CM_BZIP2) << nome;
        }
        zip_discard(zip);

        extrair(pasta / "pacote.zip", pasta / "Velmoria");
        const std::map<std::string, std::string> esperado {
            {"dados", "<pasta>"},
            {"dados/grande.pak", grande},
            {"leia.txt", "texto pequeno"},
            {"vazio.txt", ""},
        };
        EXPECT_TRUE(arvore(pasta / "Velmoria") == esperado);
    }

    // Enough members for the extraction to share them among threads.
    ConstrutorZip& muitos_membros(ConstrutorZip& zip, std::map<std::string, std::string>& esperado)
    {
        for (int i = 0; i < 120; ++i) {
            // Appended, not "p" + std::string: mingw's GCC 12 sees a false overlap in that insert.
            const std::string pasta_membro = std::string("p").append(std::to_string(i % 7));
            const std::string nome = pasta_membro + "/m" + std::to_string(i) + ".bin";
            std::string dados = i % 3 ? std::string(static_cast<std::size_t>(i) * 997, static_cast<char>('a' + i % 26))
                                      : teste::bytes_aleatorios(static_cast<std::size_t>(i) * 1500);
            zip.arquivo(nome, dados, 0644, i % 2 ? ConstrutorZip::Metodo::guardar : ConstrutorZip::Metodo::comprimir);
            esperado[nome] = std::move(dados);
            esperado[pasta_membro] = "<pasta>";
        }
        return zip;
    }

    TEST(ExtrairZip, MuitosMembrosChegamInteirosEONomeRepetidoFicaComOUltimo)
    {
        teste::PastaTemporaria pasta;
        std::map<std::string, std::string> esperado;
        // "grande/./dup.bin" lands where "grande/dup.bin" does, right after it; the
        // first is large, so that writing both side by side would let it finish last.
        ConstrutorZip zip;
        zip.arquivo("grande/dup.bin", teste::bytes_aleatorios(8 << 20), 0644, ConstrutorZip::Metodo::guardar)
            .arquivo("grande/./dup.bin", "o ultimo");
        muitos_membros(zip, esperado).gravar(pasta / "pacote.zip");
        esperado["grande"] = "<pasta>";
        esperado["grande/dup.bin"] = "o ultimo";
        extrair(pasta / "pacote.zip", pasta / "Velmoria");
        EXPECT_TRUE(arvore(pasta / "Velmoria") == esperado);
    }

    // A name made of "x/", then "./" or "/" for each bit of i, then "a.txt": a raw
    // name of its own for every i, and the one target "x/a.txt" for all.
    std::string outra_grafia(unsigned i)
    {
        std::string nome = "x/";
        for (int bit = 0; bit < 17; ++bit)
            nome += (i >> bit & 1) ? "./" : "/";
        return nome + "a.txt";
    }

    TEST(ExtrairZip, DezenasDeMilharesDeMembrosComONomeRepetidoEmQualquerPontoFicamComOUltimo)
    {
        // More members than the short end record counts, so the archive ends in
        // its 64-bit form, and a repeated target in every part of it.
        teste::PastaTemporaria pasta;
        constexpr unsigned MEMBROS = 70000;
        ConstrutorZip zip;
        std::map<std::string, std::string> esperado { { "x", "<pasta>" }, { "u", "<pasta>" } };
        for (unsigned i = 0; i < MEMBROS; ++i) {
            if (i % 997 == 0) {
                const auto nome = "u/" + std::to_string(i) + ".txt";
                zip.arquivo(nome, std::to_string(i), 0644, ConstrutorZip::Metodo::guardar);
                esperado[nome] = std::to_string(i);
            } else {
                zip.arquivo(outra_grafia(i), std::to_string(i), 0644, ConstrutorZip::Metodo::guardar);
            }
        }
        zip.gravar(pasta / "pacote.zip");
        esperado["x/a.txt"] = std::to_string(MEMBROS - 1);
        const auto destino = pasta / "Velmoria";
        extrair(pasta / "pacote.zip", destino);
        EXPECT_TRUE(arvore(destino) == esperado);
    }

    TEST(ExtrairZip, NadaSobAPastaTemporariaDaExecucao)
    {
        // A member there would leave what the run's clean-up cannot remove, and
        // stand where the next download goes.
        teste::PastaTemporaria pasta;
        const auto destino = pasta / "Velmoria";
        ConstrutorZip()
            .pasta("_baixando/")
            .arquivo("_baixando/codigo.parcial/x", "preso")
            .arquivo("./_baixando/y", "preso")
            .arquivo("_baixando", "no lugar da pasta")
            .arquivo("arte/_baixando/z", "fica")
            .arquivo("_baixando.txt", "fica")
            .gravar(pasta / "arte.zip");
        // The helper finds the temporary folder empty, and removes it.
        extrair(pasta / "arte.zip", destino);
        EXPECT_TRUE(arvore(destino)
            == (std::map<std::string, std::string> { { "arte", "<pasta>" },
                { "arte/_baixando", "<pasta>" }, { "arte/_baixando/z", "fica" }, { "_baixando.txt", "fica" } }));
    }

    TEST(ExtrairZip, EntreMuitosMembrosFalhaOPrimeiroDanificadoNaOrdemDoArquivo)
    {
        teste::PastaTemporaria pasta;
        std::map<std::string, std::string> esperado;
        const auto arquivo = pasta / "pacote.zip";
        ConstrutorZip zip;
        muitos_membros(zip, esperado).gravar(arquivo);
        teste::corromper_crc(arquivo, "p3/m45.bin");
        teste::trocar_metodo(arquivo, "p0/m91.bin", 98);
        const auto abertos = descritores_abertos();
        // Repeated: which thread meets which member changes from run to run.
        for (int vez = 0; vez < 5; ++vez) {
            SCOPED_TRACE(vez);
            const auto destino = pasta / ("Velmoria" + std::to_string(vez));
            try {
                extrair(arquivo, destino);
                ADD_FAILURE() << "sem falha";
            } catch (const FalhaMetodoZip& f) {
                ADD_FAILURE() << "o metodo desconhecido vem depois do CRC errado: " << f.what();
            } catch (const FalhaZip& f) {
                EXPECT_NE(std::string(f.what()).find("p3/m45.bin"), std::string::npos) << f.what();
            }
            EXPECT_EQ(descritores_abertos(), abertos);
            EXPECT_FALSE(fs::exists(destino / "p3" / "m45.bin"));
            for (const auto& [nome, _] : arvore(destino))
                EXPECT_EQ(nome.find(plataforma::PREFIXO_TEMPORARIO), std::string::npos) << nome;
        }
    }

    TEST(ExtrairZip, NadaEscreveForaDaPastaDeInstalacao)
    {
        teste::PastaTemporaria raiz;
        const auto destino = raiz / "base" / "Velmoria";
        fs::create_directories(destino);
        teste::escrever_arquivo(raiz / "base" / "instalado.json", "{}");
        ConstrutorZip()
            .arquivo("../fora.txt", "1")
            .arquivo("../../../../../../../../tmp/velmoria-fuga.txt", "2")
            .arquivo("/etc/velmoria-fuga.txt", "3")
            .arquivo("C:\\janela.txt", "4")
            .arquivo("D:relativo.txt", "5")
            .arquivo("a/../../b.txt", "6")
            .arquivo("..\\..\\barra.txt", "7")
            .arquivo("\\\\servidor\\partilha\\unc.txt", "8")
            .arquivo("//servidor/partilha/unc2.txt", "9")
            .arquivo("./../instalado.json", "10")
            .pasta("../../pasta-fora/")
            .arquivo("..", "11")
            .arquivo("./", "12")
            .gravar(raiz / "mau.zip");
        extrair(raiz / "mau.zip", destino);

        EXPECT_FALSE(fs::exists("/tmp/velmoria-fuga.txt"));
        EXPECT_FALSE(fs::exists("/etc/velmoria-fuga.txt"));
        const std::map<std::string, std::string> esperado {
            {"base", "<pasta>"},
            {"base/instalado.json", "{}"},
            {"base/Velmoria", "<pasta>"},
            {"base/Velmoria/fora.txt", "1"},
            {"base/Velmoria/tmp", "<pasta>"},
            {"base/Velmoria/tmp/velmoria-fuga.txt", "2"},
            {"base/Velmoria/etc", "<pasta>"},
            {"base/Velmoria/etc/velmoria-fuga.txt", "3"},
            {"base/Velmoria/janela.txt", "4"},
            {"base/Velmoria/relativo.txt", "5"},
            {"base/Velmoria/a", "<pasta>"},
            {"base/Velmoria/a/b.txt", "6"},
            {"base/Velmoria/barra.txt", "7"},
            {"base/Velmoria/unc.txt", "8"},
            {"base/Velmoria/unc2.txt", "9"},
            {"base/Velmoria/instalado.json", "10"},
            {"base/Velmoria/pasta-fora", "<pasta>"},
            {"mau.zip", teste::ler_arquivo(raiz / "mau.zip")},
        };
        EXPECT_TRUE(arvore(raiz.caminho()) == esperado);
    }

    TEST(ExtrairZip, NomesEmCp437ChegamComoUtf8)
    {
        teste::PastaTemporaria pasta;
        ConstrutorZip::Membro membro;
        membro.nome = "caf\x82/\xa4.txt"; // CP437 for "café/ñ.txt"
        membro.dados = "ola";
        membro.nome_cp437 = true;
        ConstrutorZip().membro(membro).arquivo("ma\xc3\xa7\xc3\xa3.txt", "utf8").gravar(pasta / "pacote.zip");
        extrair(pasta / "pacote.zip", pasta / "Velmoria");
        EXPECT_EQ(teste::ler_arquivo(pasta / "Velmoria" / caminho_utf8("caf\xc3\xa9/\xc3\xb1.txt")), "ola");
        EXPECT_EQ(teste::ler_arquivo(pasta / "Velmoria" / caminho_utf8("ma\xc3\xa7\xc3\xa3.txt")), "utf8");
    }

    TEST(ExtrairZip, ArquivosDanificadosFalhamComOTipoCertoEFechamOArquivo)
    {
        ASSERT_EQ(zip_compression_method_supported(98, 0), 0) << "PPMd deixou de ser desconhecido";
        enum class Tipo { zip, metodo, arquivo };
        struct Caso {
            const char* nome;
            std::function<void(const fs::path&)> preparar;
            Tipo tipo;
        } casos[] = {
            {"nao e zip", [](const fs::path& z) { teste::escrever_arquivo(z, "<html>404</html>"); }, Tipo::zip},
            {"vazio", [](const fs::path& z) { teste::escrever_arquivo(z, ""); }, Tipo::zip},
            {"inexistente", [](const fs::path&) {}, Tipo::arquivo},
            {"crc guardado",
                [](const fs::path& z) {
                    ConstrutorZip().arquivo("a.txt", "ok").arquivo("ruim.bin", "conteudo", 0644, ConstrutorZip::Metodo::guardar).gravar(z);
                    teste::corromper_crc(z, "ruim.bin");
                },
                Tipo::zip},
            {"crc comprimido",
                [](const fs::path& z) {
                    ConstrutorZip().arquivo("ruim.bin", std::string(5000, 'z')).gravar(z);
                    teste::corromper_crc(z, "ruim.bin");
                },
                Tipo::zip},
            {"dados guardados alterados",
                [](const fs::path& z) {
                    ConstrutorZip().arquivo("ruim.bin", teste::bytes_aleatorios(70000), 0644, ConstrutorZip::Metodo::guardar).gravar(z);
                    teste::corromper_dados(z, "ruim.bin");
                },
                Tipo::zip},
            {"dados comprimidos alterados",
                [](const fs::path& z) {
                    ConstrutorZip().arquivo("ruim.bin", std::string(70000, 'q') + teste::bytes_aleatorios(1000)).gravar(z);
                    teste::corromper_dados(z, "ruim.bin");
                },
                Tipo::zip},
            {"truncado",
                [](const fs::path& z) {
                    ConstrutorZip().arquivo("ruim.bin", teste::bytes_aleatorios(70000)).gravar(z);
                    const auto bytes = teste::ler_arquivo(z);
                    teste::escrever_arquivo(z, bytes.substr(0, bytes.size() / 2));
                },
                Tipo::zip},
            {"metodo desconhecido",
                [](const fs::path& z) {
                    ConstrutorZip().arquivo("a.txt", "ok").arquivo("ruim.bin", "conteudo").gravar(z);
                    teste::trocar_metodo(z, "ruim.bin", 98);
                },
                Tipo::metodo},
            {"cifrado",
                [](const fs::path& z) {
                    ConstrutorZip::Membro m;
                    m.nome = "ruim.bin";
                    m.dados = "segredo";
                    m.senha = "senha";
                    ConstrutorZip().membro(m).gravar(z);
                },
                Tipo::metodo},
            {"arquivo no lugar de uma pasta",
                [](const fs::path& z) {
                    ConstrutorZip().arquivo("dados", "sou um arquivo").arquivo("dados/ruim.bin", "x").gravar(z);
                },
                Tipo::arquivo},
            {"pasta no lugar de um arquivo",
                [](const fs::path& z) { ConstrutorZip().pasta("ruim.bin/sub/").arquivo("ruim.bin", "x").gravar(z); },
                Tipo::arquivo},
        };
        for (const auto& caso : casos) {
            SCOPED_TRACE(caso.nome);
            teste::PastaTemporaria pasta;
            const auto arquivo = pasta / "pacote.zip";
            const auto destino = pasta / "Velmoria";
            caso.preparar(arquivo);
            const auto abertos = descritores_abertos();
            try {
                extrair(arquivo, destino);
                ADD_FAILURE() << "sem falha";
            } catch (const FalhaMetodoZip& f) {
                EXPECT_EQ(caso.tipo, Tipo::metodo) << f.what();
            } catch (const FalhaZip& f) {
                EXPECT_EQ(caso.tipo, Tipo::zip) << f.what();
            } catch (const FalhaArquivo& f) {
                EXPECT_EQ(caso.tipo, Tipo::arquivo) << f.what();
            }
            EXPECT_EQ(descritores_abertos(), abertos);
            // The damaged member never stands under its name, and no temporary file is left.
            EXPECT_FALSE(fs::is_regular_file(destino / "ruim.bin"));
            if (fs::exists(destino)) {
                for (const auto& [nome, _] : arvore(destino))
                    EXPECT_EQ(nome.find(plataforma::PREFIXO_TEMPORARIO), std::string::npos) << nome;
            }
        }
    }

}
}
