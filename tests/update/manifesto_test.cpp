#include "update/manifesto.h"

#include "platform/falhas.h"
#include "support/pasta_temporaria.h"
#include "update/falhas_trabalho.h"

#include <gtest/gtest.h>

namespace velmoria {
namespace {

TEST(EstadoInstalado, ProblemasDoArquivoDaoRegistroVazio)
{
    struct Caso {
        const char* nome;
        std::string conteudo;
    };
    const Caso casos[] = {
        { "vazio", "" },
        { "cortado", "{" },
        { "cortado no meio", R"({"codigo": "ab)" },
        { "marca de ordem UTF-8", "\xEF\xBB\xBF{\"codigo\": \"1\"}" },
        { "dois valores", R"({"a": "1"} {"b": "2"})" },
        { "aninhamento absurdo", std::string(100000, '[') },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        teste::PastaTemporaria base;
        teste::escrever_arquivo(base / "instalado.json", caso.conteudo);
        EXPECT_EQ(_estado_instalado(base.caminho()), Json::object());
    }

    teste::PastaTemporaria sem_arquivo;
    EXPECT_EQ(_estado_instalado(sem_arquivo.caminho()), Json::object());

    teste::PastaTemporaria com_pasta;
    std::filesystem::create_directory(com_pasta / "instalado.json");
    EXPECT_EQ(_estado_instalado(com_pasta.caminho()), Json::object());
}

TEST(EstadoInstalado, DevolveOValorLidoSejaQualForSeuTipoEEmSuaOrdem)
{
    teste::PastaTemporaria base;
    teste::escrever_arquivo(base / "instalado.json", "[1, \"dois\"]");
    EXPECT_EQ(_estado_instalado(base.caminho()).dump(), R"([1,"dois"])");

    teste::escrever_arquivo(base / "instalado.json", " {\"zeta\": \"2\", \"alpha\": \"1\", \"n\": 3}\n");
    EXPECT_EQ(_estado_instalado(base.caminho()).dump(), R"({"zeta":"2","alpha":"1","n":3})");
}

TEST(EstadoInstalado, BytesQueNaoSaoUtf8PassamAoChamador)
{
    for (const std::string conteudo : { std::string("{\"a\": \"\xFF\"}"), std::string("\xFF\xFE{\0}\0", 6) }) {
        teste::PastaTemporaria base;
        teste::escrever_arquivo(base / "instalado.json", conteudo);
        EXPECT_THROW(_estado_instalado(base.caminho()), FalhaDecodificacao);
    }
}

TEST(Tag, VersaoComoTextoSemBrancosNasPontas)
{
    const std::pair<const char*, const char*> casos[] = {
        { "{}", "" },
        { R"({"versao":null})", "" },
        { R"({"versao":false})", "" },
        { R"({"versao":0})", "" },
        { R"({"versao":0.0})", "" },
        { R"({"versao":""})", "" },
        { R"({"versao":[]})", "" },
        { R"({"versao":{}})", "" },
        { R"({"versao":"  \t 2.1 \n"})", "2.1" },
        { R"({"versao":"   "})", "" },
        { R"({"versao":7})", "7" },
        { R"({"versao":2.5})", "2.5" },
        { R"({"versao":true})", "true" },
        { R"({"versao":"v1 beta"})", "v1 beta" },
    };
    for (const auto& [manifesto, tag] : casos) {
        SCOPED_TRACE(manifesto);
        EXPECT_EQ(_tag(ler_json(manifesto)), tag);
    }
    EXPECT_THROW(_tag(ler_json("[1]")), FalhaFormato);
    EXPECT_THROW(_tag(ler_json("\"versao\"")), FalhaFormato);
}

}
}
