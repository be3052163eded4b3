// Certificate checks end to end: a server whose certificate comes from a CA the
// system does not trust is refused, at the manifest and at a package, and the
// failure reaches the run's handlers; the trusted test CA works; and nothing the
// environment holds turns the checks off.
#include "support/publicacao.h"

#include "configuracao.h"
#include "textos.h"
#include "rede.h"
#include "update/trabalho.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <map>

extern char** environ;

namespace velmoria {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string sem_detalhe(std::string_view chave) { return t(chave, { { "e", "" } }); }

class Confianca : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_idioma = IDIOMA_ATUAL;
        IDIOMA_ATUAL = "pt";
    }
    void TearDown() override
    {
        IDIOMA_ATUAL = m_idioma;
    }

    // Publishes a release of one package on servidor_do_pacote, its manifest on
    // servidor_do_manifesto; the runs' settings point there.
    Json publicar(teste::ServidorHttp& servidor_do_manifesto, teste::ServidorHttp& servidor_do_pacote)
    {
        const std::string bytes = teste::zip_de({ { "Velmoria.exe", "jogo pela rede segura" } });
        servidor_do_pacote.corpo("/pacotes/codigo.zip", bytes);
        const Json entrada = { { "url", servidor_do_pacote.url_localhost("/pacotes/codigo.zip") }, { "arquivo", "codigo.zip" },
            { "sha256", teste::sha256_de(bytes) } };
        servidor_do_manifesto.corpo("/manifest.json", Json { { "versao", "3" }, { "pacotes", { { "codigo", entrada } } } }.dump());
        configuracao.manifesto_url = servidor_do_manifesto.url_localhost("/manifest.json");
        return entrada;
    }

    teste::Fim rodar()
    {
        EstadoLauncher estado;
        _trabalho(estado, base.caminho(), configuracao);
        return teste::fim_de(estado);
    }

    teste::PastaTemporaria base;
    fs::path jogo = base / "Velmoria" / "Velmoria.exe";
    teste::CertificadosTeste certificados;
    teste::ServidorHttp servidor { certificados };
    Configuracao configuracao { "", 3s, 3s };

private:
    std::string m_idioma;
};

TEST_F(Confianca, ComACaDeTesteConfiavelInstalaPorHttps)
{
    const auto entrada = publicar(servidor, servidor);
    teste::ConfiarNaCa confiar(certificados);
    const auto fim = rodar();
    EXPECT_EQ(fim.mensagem, t("pronto"));
    EXPECT_EQ(teste::ler_arquivo(jogo), "jogo pela rede segura");
    EXPECT_EQ(teste::ler_arquivo(base / "instalado.json"), escrever_json({ { "codigo", entrada["sha256"] } }));
}

TEST_F(Confianca, ManifestoDeUmaCaNaoConfiavelChegaAoTratadorDaConsulta)
{
    publicar(servidor, servidor);
    teste::CertificadosTeste outra;
    for (const bool com_jogo : { false, true }) {
        // The system's own trusted set, then one that trusts another CA only.
        for (const bool outra_ca : { false, true }) {
            SCOPED_TRACE(std::string(com_jogo ? "com jogo" : "sem jogo") + (outra_ca ? ", outra CA" : ", CAs do sistema"));
            std::optional<teste::ConfiarNaCa> confiar;
            if (outra_ca)
                confiar.emplace(outra);
            const auto fim = rodar();
            EXPECT_TRUE(fim.terminou);
            if (com_jogo) {
                EXPECT_EQ(fim.mensagem, t("sem_conexao"));
                EXPECT_EQ(fim.erro, "");
            } else {
                EXPECT_TRUE(fim.erro.starts_with(sem_detalhe("erro_buscar"))) << fim.erro;
                EXPECT_FALSE(fs::exists(base / "Velmoria"));
            }
        }
        teste::escrever_arquivo(jogo, "jogo instalado");
    }
    // The handshake failed before any request was sent.
    EXPECT_TRUE(servidor.pedidos().empty());
    EXPECT_FALSE(fs::exists(base / "instalado.json"));
}

TEST_F(Confianca, PacoteDeUmaCaNaoConfiavelChegaAoTratadorDosPacotes)
{
    teste::CertificadosTeste estranhos;
    teste::ServidorHttp servidor_estranho(estranhos);
    publicar(servidor, servidor_estranho);
    teste::ConfiarNaCa confiar(certificados);
    for (const bool com_jogo : { false, true }) {
        SCOPED_TRACE(com_jogo ? "com jogo" : "sem jogo");
        if (com_jogo)
            teste::escrever_arquivo(jogo, "jogo instalado");
        const auto fim = rodar();
        EXPECT_TRUE(fim.terminou);
        if (com_jogo) {
            EXPECT_EQ(fim.mensagem, t("falha_atualizar"));
            EXPECT_EQ(fim.erro, "");
            EXPECT_EQ(teste::ler_arquivo(jogo), "jogo instalado");
        } else {
            EXPECT_TRUE(fim.erro.starts_with(sem_detalhe("erro_instalar"))) << fim.erro;
        }
        EXPECT_FALSE(fs::exists(base / "Velmoria" / "_baixando"));
        EXPECT_FALSE(fs::exists(base / "instalado.json"));
    }
    EXPECT_EQ(servidor.pedidos().size(), 2u);
    EXPECT_TRUE(servidor_estranho.pedidos().empty());
}

// The launcher as a process of its own (the headless driver from a launcher
// folder), with exactly the environment given, so that every library it uses
// reads its settings afresh.
std::map<std::string, std::string> executar(const fs::path& programa, const std::vector<std::string>& ambiente)
{
    std::vector<char*> envp;
    for (const auto& v : ambiente)
        envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    int canal[2];
    if (::pipe(canal) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, canal[1], 1);
    posix_spawn_file_actions_addclose(&acoes, canal[0]);
    const std::string caminho = programa.string();
    char* argv[] = { const_cast<char*>(caminho.c_str()), nullptr };
    pid_t pid = 0;
    const int erro = posix_spawn(&pid, caminho.c_str(), &acoes, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    ::close(canal[1]);
    if (erro != 0) {
        ::close(canal[0]);
        throw std::runtime_error("posix_spawn");
    }
    std::string saida;
    std::array<char, 4096> bloco {};
    for (ssize_t n; (n = ::read(canal[0], bloco.data(), bloco.size())) > 0;)
        saida.append(bloco.data(), static_cast<std::size_t>(n));
    ::close(canal[0]);
    int situacao = 0;
    ::waitpid(pid, &situacao, 0);
    EXPECT_TRUE(WIFEXITED(situacao) && WEXITSTATUS(situacao) == 0) << "situacao " << situacao;

    std::map<std::string, std::string> campos;
    for (std::size_t inicio = 0; inicio < saida.size();) {
        const auto fim = std::min(saida.find('\n', inicio), saida.size());
        const auto linha = saida.substr(inicio, fim - inicio);
        if (const auto igual = linha.find('='); igual != std::string::npos)
            campos[linha.substr(0, igual)] = linha.substr(igual + 1);
        inicio = fim + 1;
    }
    return campos;
}

TEST_F(Confianca, NenhumaVariavelDeAmbienteDesligaAVerificacao)
{
    publicar(servidor, servidor);
    const auto programa = base / "VelmoriaLauncher";
    fs::copy_file(EXECUTAR_TRABALHO, programa);
    const std::string ca = certificados.ca().string();

    // What other programs and libraries read to trust a bundle or to skip the
    // checks; a config file of the user's that says "insecure"; OpenSSL's own
    // configuration asking for no verification; trust files that do not exist.
    teste::PastaTemporaria casa;
    teste::escrever_arquivo(casa / ".curlrc", "insecure\n");
    teste::escrever_arquivo(casa / "openssl.cnf",
        "openssl_conf = inicio\n[inicio]\nssl_conf = ssl\n[ssl]\nsystem_default = padrao\n[padrao]\nVerifyMode = None\n");
    const std::vector<std::vector<std::string>> tentativas = {
        { "CURL_CA_BUNDLE=" + ca },
        { "REQUESTS_CA_BUNDLE=" + ca, "GIT_SSL_CAINFO=" + ca, "NODE_EXTRA_CA_CERTS=" + ca },
        { "GIT_SSL_NO_VERIFY=1", "SSL_NO_VERIFY=1", "CURL_SSL_NO_VERIFY=1", "NODE_TLS_REJECT_UNAUTHORIZED=0",
            "PYTHONHTTPSVERIFY=0", "CURLOPT_SSL_VERIFYPEER=0", "CURLOPT_SSL_VERIFYHOST=0" },
        { "HOME=" + casa.caminho().string(), "CURL_HOME=" + casa.caminho().string() },
        { "OPENSSL_CONF=" + (casa / "openssl.cnf").string() },
        { "SSL_CERT_FILE=" },
        { "SSL_CERT_FILE=/nao/existe.pem", "SSL_CERT_DIR=/nao/existe" },
    };
    const std::vector<std::string> comum = { "PATH=/usr/bin:/bin", "LANG=pt_BR.UTF-8", "VELMORIA_PRAZO_MS=5000",
        "QUILLMOOR_MANIFESTO_URL=" + configuracao.manifesto_url };
    for (const auto& variaveis : tentativas) {
        auto ambiente = comum;
        ambiente.insert(ambiente.end(), variaveis.begin(), variaveis.end());
        SCOPED_TRACE(testing::PrintToString(variaveis));
        const auto campos = executar(programa, ambiente);
        ASSERT_TRUE(campos.contains("erro"));
        EXPECT_TRUE(campos.at("erro").starts_with(sem_detalhe("erro_buscar"))) << campos.at("erro");
        EXPECT_EQ(campos.at("terminou"), "1");
    }
    EXPECT_TRUE(servidor.pedidos().empty());
    EXPECT_FALSE(fs::exists(base / "Velmoria"));

    // The same driver and environment do reach the server once its CA is the
    // trusted set: the variables above were read and changed nothing.
    auto ambiente = comum;
    ambiente.push_back("SSL_CERT_FILE=" + ca);
    const auto campos = executar(programa, ambiente);
    EXPECT_EQ(campos.at("mensagem"), t("pronto")) << campos.at("erro");
    EXPECT_EQ(teste::ler_arquivo(jogo), "jogo pela rede segura");
}

}
}
