#include "textos.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmoria {
namespace {

class TextosEmIdioma : public ::testing::Test {
protected:
    void TearDown() override { IDIOMA_ATUAL = "pt"; }
};

TEST(Idioma, TemTresLinguasComAsMesmasTrezeChavesNaMesmaOrdem)
{
    ASSERT_EQ(IDIOMA.size(), 3u);
    EXPECT_EQ(IDIOMA[0].first, "pt");
    EXPECT_EQ(IDIOMA[1].first, "en");
    EXPECT_EQ(IDIOMA[2].first, "es");
    const std::vector<std::string> chaves = { "titulo_janela", "credito1", "credito2", "atualizando", "sem_conexao",
        "tudo_atualizado", "instalando", "atualizando_para", "falha_atualizar", "pronto", "erro_buscar",
        "erro_instalar", "erro_nao_encontrado" };
    for (const auto& [codigo, textos] : IDIOMA) {
        SCOPED_TRACE(codigo);
        ASSERT_EQ(textos.size(), chaves.size());
        for (std::size_t i = 0; i < chaves.size(); ++i) {
            EXPECT_EQ(textos[i].first, chaves[i]);
            EXPECT_FALSE(textos[i].second.empty());
        }
    }
}

TEST(Idioma, SoTravessaoEExclamacaoInvertidaFogemDoAscii)
{
    const std::string travessao = "\xE2\x80\x94";
    const std::string exclamacao = "\xC2\xA1";
    for (const auto& [codigo, textos] : IDIOMA) {
        for (const auto& [chave, texto] : textos) {
            SCOPED_TRACE(codigo + "/" + chave);
            std::string resto = texto;
            for (const auto& permitido : { travessao, exclamacao }) {
                for (auto pos = resto.find(permitido); pos != std::string::npos; pos = resto.find(permitido))
                    resto.erase(pos, permitido.size());
            }
            EXPECT_TRUE(std::all_of(resto.begin(), resto.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; }));
            EXPECT_EQ(texto.find("\xE2\x80\xA6"), std::string::npos) << "an ellipsis character instead of three stops";
        }
    }
}

TEST(Idioma, TextosExatos)
{
    struct Caso {
        const char* idioma;
        const char* chave;
        const char* texto;
    };
    const Caso casos[] = {
        { "pt", "titulo_janela", "Quillmoor Games \xE2\x80\x94 Launcher" },
        { "en", "titulo_janela", "Quillmoor Games \xE2\x80\x94 Launcher" },
        { "es", "titulo_janela", "Quillmoor Games \xE2\x80\x94 Launcher" },
        { "pt", "sem_conexao", "Sem conexao \xE2\x80\x94 abrindo a versao instalada" },
        { "en", "falha_atualizar", "Update failed \xE2\x80\x94 opening the current version" },
        { "es", "tudo_atualizado", "\xC2\xA1Todo actualizado!" },
        { "es", "pronto", "\xC2\xA1Listo!" },
        { "pt", "atualizando", "Atualizando o jogo, aguarde alguns minutos..." },
        { "pt", "erro_nao_encontrado", "{exe} nao foi encontrado apos instalar." },
        { "es", "erro_nao_encontrado", "No se encontro {exe} despues de instalar." },
        { "pt", "credito2", "Todos os direitos reservados a Velmoria Studio - 2026." },
        { "en", "credito2", "All rights reserved to Velmoria Studio - 2026." },
        { "es", "credito2", "Todos los derechos reservados a Velmoria Studio - 2026." },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.idioma) + "/" + caso.chave);
        EXPECT_EQ(texto_de(IDIOMA, caso.idioma, caso.chave, {}), caso.texto);
    }
}

TEST_F(TextosEmIdioma, TUsaALinguaAtualEPreencheOsCampos)
{
    IDIOMA_ATUAL = "es";
    EXPECT_EQ(t("pronto"), "\xC2\xA1Listo!");
    EXPECT_EQ(t("erro_nao_encontrado", { { "exe", "Velmoria.exe" } }), "No se encontro Velmoria.exe despues de instalar.");
    IDIOMA_ATUAL = "pt";
    EXPECT_EQ(t("erro_instalar", { { "e", "pacote x.zip sem URL no manifesto" } }),
        "Falha ao instalar: pacote x.zip sem URL no manifesto");
}

TEST_F(TextosEmIdioma, SemValoresOTextoVoltaComOsCamposIntactos)
{
    EXPECT_EQ(t("atualizando_para"), "Atualizando para {tag}...");
    EXPECT_EQ(t("atualizando_para", { { "tag", "" } }), "Atualizando para ...");
}

TEST_F(TextosEmIdioma, ValoresNaoPedidosSaoIgnoradosEChavesNoValorFicam)
{
    EXPECT_EQ(t("pronto", { { "tag", "1.0" } }), "Pronto!");
    EXPECT_EQ(t("erro_buscar", { { "e", "falha {x} }{" } }), "Nao foi possivel buscar o jogo: falha {x} }{");
}

TEST(Textos, LinguaDesconhecidaOuTextoAusenteOuVazioCaiNoPortugues)
{
    const TabelaIdiomas tabela = {
        { "pt", { { "a", "A pt" }, { "b", "B pt" }, { "c", "C pt" } } },
        { "en", { { "a", "A en" }, { "b", "" } } },
    };
    EXPECT_EQ(texto_de(tabela, "en", "a", {}), "A en");
    EXPECT_EQ(texto_de(tabela, "en", "b", {}), "B pt");
    EXPECT_EQ(texto_de(tabela, "en", "c", {}), "C pt");
    EXPECT_EQ(texto_de(tabela, "xx", "a", {}), "A pt");
    EXPECT_THROW(texto_de(tabela, "en", "d", {}), FalhaTexto);
}

TEST(Textos, PreenchimentoSegueAsRegrasDosCampos)
{
    const Valores v = { { "tag", "7" }, { "e", "x" } };
    struct Caso {
        const char* modelo;
        const char* esperado; // nullptr: the filling fails
    };
    const Caso casos[] = {
        { "v{tag}.", "v7." },
        { "{tag}{e}{tag}", "7x7" },
        { "{{tag}}", "{tag}" },
        { "a {{ b }} c", "a { b } c" },
        { "{{{tag}}}", "{7}" },
        { "sem campos", "sem campos" },
        { "{exe}", nullptr },
        { "{}", nullptr },
        { "{0}", nullptr },
        { "{12}", nullptr },
        { "lone { brace", nullptr },
        { "lone } brace", nullptr },
        { "{tag", nullptr },
        { "{ta{g}", nullptr },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.modelo);
        if (caso.esperado)
            EXPECT_EQ(preencher(caso.modelo, v), caso.esperado);
        else
            EXPECT_THROW(preencher(caso.modelo, v), FalhaTexto);
    }
}

TEST(IdiomaDoSistema, NomeDeLocaleDecideALingua)
{
    struct Caso {
        const char* locale;
        const char* idioma;
    };
    const Caso casos[] = {
        { "pt_BR", "pt" }, { "en_US", "en" }, { "EN_gb", "en" }, { "es_MX", "es" }, { "es", "es" },
        { "de_DE", "pt" }, { "fr", "pt" }, { "", "pt" }, { "C", "pt" }, { "_en", "pt" }, { "english", "pt" },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.locale);
        EXPECT_EQ(idioma_de_locale(caso.locale), caso.idioma);
    }
}

}
}
