#include "support/servidor_http.h"

#include "support/servidor_tls.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// The test servers' TLS side and their environment, over OpenSSL.
namespace velmoria::teste {

void isolar_de_proxy()
{
    for (const char* nome : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(nome);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
}

namespace {

    [[noreturn]] void falha_openssl(const char* passo)
    {
        throw std::runtime_error(std::string("certificados de teste: ") + passo);
    }

    struct Chave {
        EVP_PKEY* p = nullptr;
        ~Chave() { EVP_PKEY_free(p); }
    };
    struct Certificado {
        X509* p = nullptr;
        ~Certificado() { X509_free(p); }
    };

    void gerar_chave(Chave& chave)
    {
        // P-256 keys are made in a millisecond, unlike RSA ones.
        chave.p = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        if (!chave.p)
            falha_openssl("chave");
    }

    void adicionar_extensao(X509* certificado, X509* emissor, int nid, const char* valor)
    {
        X509V3_CTX contexto;
        X509V3_set_ctx_nodb(&contexto);
        X509V3_set_ctx(&contexto, emissor, certificado, nullptr, nullptr, 0);
        X509_EXTENSION* extensao = X509V3_EXT_conf_nid(nullptr, &contexto, nid, valor);
        if (!extensao || !X509_add_ext(certificado, extensao, -1))
            falha_openssl("extensao");
        X509_EXTENSION_free(extensao);
    }

    void gerar_certificado(Certificado& certificado, const Chave& chave, const char* nome, long serie, X509* emissor,
        const Chave& chave_emissor, const std::string& nomes = {})
    {
        certificado.p = X509_new();
        if (!certificado.p)
            falha_openssl("certificado");
        X509* c = certificado.p;
        X509_set_version(c, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(c), serie);
        X509_gmtime_adj(X509_getm_notBefore(c), -3600);
        X509_gmtime_adj(X509_getm_notAfter(c), 24L * 3600);
        X509_set_pubkey(c, chave.p);
        X509_NAME* sujeito = X509_get_subject_name(c);
        X509_NAME_add_entry_by_txt(sujeito, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(nome), -1, -1, 0);
        X509* assinante = emissor ? emissor : c;
        X509_set_issuer_name(c, X509_get_subject_name(assinante));
        adicionar_extensao(c, assinante, NID_subject_key_identifier, "hash");
        adicionar_extensao(c, assinante, NID_authority_key_identifier, "keyid:always");
        if (!emissor) {
            adicionar_extensao(c, assinante, NID_basic_constraints, "critical,CA:TRUE");
            adicionar_extensao(c, assinante, NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            adicionar_extensao(c, assinante, NID_basic_constraints, "critical,CA:FALSE");
            adicionar_extensao(c, assinante, NID_key_usage, "critical,digitalSignature");
            adicionar_extensao(c, assinante, NID_ext_key_usage, "serverAuth");
            adicionar_extensao(c, assinante, NID_subject_alt_name, nomes.c_str());
        }
        if (!X509_sign(c, chave_emissor.p, EVP_sha256()))
            falha_openssl("assinatura");
    }

    template <typename Escrever>
    void gravar_pem(const std::filesystem::path& caminho, Escrever escrever)
    {
        FILE* arquivo = std::fopen(caminho.c_str(), "wb");
        if (!arquivo)
            falha_openssl("arquivo");
        const bool ok = escrever(arquivo);
        if (std::fclose(arquivo) != 0 || !ok)
            falha_openssl("gravar");
    }

}

CertificadosTeste::CertificadosTeste(const std::string& nomes)
    : m_pasta("velmoria-ca")
    , m_ca(m_pasta / "ca.pem")
    , m_certificado(m_pasta / "servidor.pem")
    , m_chave(m_pasta / "servidor-chave.pem")
{
    static std::atomic<long> serie {1};
    Chave chave_ca, chave_servidor;
    Certificado ca, servidor;
    gerar_chave(chave_ca);
    gerar_chave(chave_servidor);
    gerar_certificado(ca, chave_ca, "Velmoria Teste CA", serie++, nullptr, chave_ca);
    gerar_certificado(servidor, chave_servidor, "Velmoria Teste Servidor", serie++, ca.p, chave_ca, nomes);
    gravar_pem(m_ca, [&](FILE* f) { return PEM_write_X509(f, ca.p) == 1; });
    gravar_pem(m_certificado, [&](FILE* f) { return PEM_write_X509(f, servidor.p) == 1; });
    gravar_pem(m_chave, [&](FILE* f) {
        return PEM_write_PrivateKey(f, chave_servidor.p, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
}

CertificadosTeste::~CertificadosTeste() = default;

ConfiarNaCa::ConfiarNaCa(const CertificadosTeste& certificados)
{
    if (const char* anterior = std::getenv("SSL_CERT_FILE"))
        m_anterior = anterior;
    ::setenv("SSL_CERT_FILE", certificados.ca().c_str(), 1);
}

ConfiarNaCa::~ConfiarNaCa()
{
    if (m_anterior)
        ::setenv("SSL_CERT_FILE", m_anterior->c_str(), 1);
    else
        ::unsetenv("SSL_CERT_FILE");
}

std::unique_ptr<httplib::Server> criar_servidor_tls(const CertificadosTeste& certificados)
{
    return std::make_unique<httplib::SSLServer>(certificados.certificado().c_str(), certificados.chave().c_str());
}

}
