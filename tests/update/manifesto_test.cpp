#include "update/manifesto.h"

#include "platform/falhas.h"
#include "configuracao.h"
#include "support/pasta_temporaria.h"
#include "support/servidor_bruto.h"
#include "support/servidor_http.h"
#include "update/falhas_trabalho.h"
#include "rede.h"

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
    for (const std::string outro : { "[1, \"dois\"]", "\"texto\"", "7", "12345678901234567890123", "null" }) {
        SCOPED_TRACE(outro);
        teste::escrever_arquivo(base / "instalado.json", outro);
        const auto lido = _estado_instalado(base.caminho());
        EXPECT_FALSE(lido.is_object());
        EXPECT_EQ(escrever_json(lido), outro);
    }

    teste::escrever_arquivo(base / "instalado.json", " {\"zeta\": \"2\", \"alpha\": \"1\", \"n\": 3}\n");
    EXPECT_EQ(_estado_instalado(base.caminho()).dump(), R"({"zeta":"2","alpha":"1","n":3})");
}

// Values the run does not touch go back to the file as they were read.
TEST(EstadoInstalado, GravarDeVoltaGuardaOsNumerosComoForamLidos)
{
    teste::PastaTemporaria base;
    const std::string registro
        = R"({"codigo": "ab", "grande": 12345678901234567890123, "lista": [1.10, 1E5, -0, 1e400], "fundo": {"x": 0.1}})";
    teste::escrever_arquivo(base / "instalado.json", registro);
    auto lido = _estado_instalado(base.caminho());
    lido["arte"] = std::string(64, 'c');
    _gravar_estado(base.caminho(), lido, base.caminho());
    EXPECT_EQ(teste::ler_arquivo(base / "instalado.json"), registro.substr(0, registro.size() - 1) + R"(, "arte": ")" + std::string(64, 'c') + "\"}");
}

TEST(EstadoInstalado, BytesQueNaoSaoUtf8PassamAoChamador)
{
    for (const std::string& conteudo : { std::string("{\"a\": \"\xFF\"}"), std::string("\xFF\xFE{\0}\0", 6) }) {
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

using namespace std::chrono_literals;

template<typename Tipo>
void falha_esperada(const Configuracao& configuracao)
{
    EXPECT_THROW(_consultar_manifesto(configuracao), Tipo);
}

class ConsultaDoManifesto : public ::testing::Test {
protected:
    Configuracao configuracao { "", 1500ms };
};

TEST_F(ConsultaDoManifesto, DuasRedirecoesComOCabecalhoNosTresPedidos)
{
    teste::ServidorHttp servidor;
    servidor.cadeia_de_redirecionamentos("/releases/manifest.json", 2, "/final.json");
    servidor.rota("/final.json",
        { 200, { { "Content-Type", "application/json; charset=iso-8859-1" } }, R"({"versao": "ma\u00e7\u00e3", "pacotes": {}})" });
    configuracao.manifesto_url = servidor.url("/releases/manifest.json");

    EXPECT_EQ(_consultar_manifesto(configuracao).dump(), "{\"versao\":\"ma\xC3\xA7\xC3\xA3\",\"pacotes\":{}}");
    for (const char* caminho : { "/releases/manifest.json", "/releases/manifest.json/1", "/final.json" }) {
        SCOPED_TRACE(caminho);
        const auto pedidos = servidor.pedidos(caminho);
        ASSERT_EQ(pedidos.size(), 1u);
        EXPECT_EQ(pedidos[0].metodo, "GET");
        EXPECT_EQ(pedidos[0].cabecalho("User-Agent"), "Velmoria-Launcher");
        EXPECT_EQ(pedidos[0].quantos("User-Agent"), 1u);
    }
}

TEST_F(ConsultaDoManifesto, UmCorpoGrandeEmPedacosELidoInteiro)
{
    std::string pacotes;
    for (int i = 0; i < 12000; ++i)
        pacotes += (i ? ", " : "") + std::string("\"p") + std::to_string(i) + R"(": {"sha256": ")" + std::string(64, 'a') + "\"}";
    const std::string corpo = R"({"pacotes": {)" + pacotes + "}}";
    ASSERT_GT(corpo.size(), 3 * TAMANHO_BLOCO);
    teste::ServidorHttp servidor;
    servidor.corpo("/manifest.json", corpo, teste::Envio::em_pedacos);
    configuracao.manifesto_url = servidor.url("/manifest.json");
    EXPECT_EQ(_consultar_manifesto(configuracao)["pacotes"].size(), 12000u);
}

TEST_F(ConsultaDoManifesto, CadaFalhaChegaAoChamadorComSeuTipo)
{
    teste::ServidorHttp servidor;
    servidor.corpo("/bom.json", "\xEF\xBB\xBF{}");
    servidor.corpo("/latin1.json", "{\"versao\": \"ma\xE7\xE3\"}");
    servidor.corpo("/vazio.json", "");
    servidor.corpo("/html.json", "<html></html>");
    servidor.status("/404.json", 404);
    servidor.status("/500.json", 500, "{}");
    servidor.cadeia_de_redirecionamentos("/longe", 11, "/bom.json");
    teste::ServidorBruto curto(teste::roteiros::corpo_curto(100, 10));
    teste::ServidorBruto mudo(teste::roteiros::silencio(5s));

    struct Caso {
        std::string url;
        void (*verificar)(const Configuracao&);
    };
    const Caso casos[] = {
        { servidor.url("/bom.json"), &falha_esperada<FalhaJson> },
        { servidor.url("/vazio.json"), &falha_esperada<FalhaJson> },
        { servidor.url("/html.json"), &falha_esperada<FalhaJson> },
        { servidor.url("/latin1.json"), &falha_esperada<FalhaDecodificacao> },
        { servidor.url("/404.json"), &falha_esperada<FalhaStatusHttp> },
        { servidor.url("/500.json"), &falha_esperada<FalhaStatusHttp> },
        { servidor.url("/longe"), &falha_esperada<FalhaStatusHttp> },
        { mudo.url("/manifest.json"), &falha_esperada<FalhaRede> },
        { curto.url("/manifest.json"), &falha_esperada<FalhaRespostaMalformada> },
        { "127.0.0.1/manifest.json", &falha_esperada<FalhaEnderecoInvalido> },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.url);
        configuracao.manifesto_url = caso.url;
        caso.verificar(configuracao);
    }
}

}
}
