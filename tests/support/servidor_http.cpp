#include "support/servidor_http.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace velmoria::teste {

using namespace std::chrono_literals;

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

namespace {
    bool mesmo_nome(std::string_view a, std::string_view b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
            [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
    }
}

std::optional<std::string> PedidoRecebido::cabecalho(std::string_view nome) const
{
    for (const auto& [chave, valor] : cabecalhos)
        if (mesmo_nome(chave, nome))
            return valor;
    return std::nullopt;
}

std::size_t PedidoRecebido::quantos(std::string_view nome) const
{
    return static_cast<std::size_t>(
        std::count_if(cabecalhos.begin(), cabecalhos.end(), [&](const auto& c) { return mesmo_nome(c.first, nome); }));
}

struct ServidorHttp::Impl {
    std::unique_ptr<httplib::Server> servidor;
    mutable std::mutex mutex;
    std::condition_variable cv;
    bool parando = false;
    std::map<std::string, Resposta> rotas;
    std::vector<PedidoRecebido> pedidos;

    // Waits for that long or until the server stops; false when it stops.
    bool esperar(std::chrono::milliseconds pausa)
    {
        std::unique_lock trava(mutex);
        return !cv.wait_for(trava, pausa, [this] { return parando; });
    }

    void responder(const httplib::Request& pedido, httplib::Response& resposta)
    {
        std::optional<Resposta> rota;
        {
            std::lock_guard trava(mutex);
            PedidoRecebido recebido {pedido.method, pedido.path, {}};
            for (const auto& [chave, valor] : pedido.headers) {
                // httplib adds these itself; they were not on the wire.
                if (chave == "REMOTE_ADDR" || chave == "REMOTE_PORT" || chave == "LOCAL_ADDR" || chave == "LOCAL_PORT")
                    continue;
                recebido.cabecalhos.emplace_back(chave, valor);
            }
            pedidos.push_back(std::move(recebido));
            if (auto it = rotas.find(pedido.path); it != rotas.end())
                rota = it->second;
        }
        if (!rota) {
            resposta.status = 404;
            resposta.set_content("sem rota", "text/plain");
            return;
        }
        resposta.status = rota->status;
        std::string tipo = "application/octet-stream";
        for (const auto& [chave, valor] : rota->cabecalhos) {
            if (mesmo_nome(chave, "Content-Type"))
                tipo = valor;
            else
                resposta.set_header(chave, valor);
        }
        auto corpo = std::make_shared<std::string>(std::move(rota->corpo));
        const std::size_t pedaco = rota->pedaco == 0 ? std::max<std::size_t>(corpo->size(), 1) : rota->pedaco;
        const auto intervalo = rota->intervalo;
        switch (rota->envio) {
        case Envio::com_tamanho:
            if (intervalo == 0ms) {
                resposta.set_content(*corpo, tipo);
                return;
            }
            resposta.set_content_provider(corpo->size(), tipo,
                [this, corpo, pedaco, intervalo](std::size_t inicio, std::size_t, httplib::DataSink& saida) {
                    if (!esperar(intervalo))
                        return false;
                    const std::size_t n = std::min(pedaco, corpo->size() - inicio);
                    return saida.write(corpo->data() + inicio, n);
                });
            return;
        case Envio::sem_tamanho:
        case Envio::em_pedacos: {
            auto enviado = std::make_shared<std::size_t>(0);
            auto fornecer = [this, corpo, pedaco, intervalo, enviado](std::size_t, httplib::DataSink& saida) {
                if (*enviado >= corpo->size()) {
                    saida.done();
                    return true;
                }
                if (intervalo > 0ms && !esperar(intervalo))
                    return false;
                const std::size_t n = std::min(pedaco, corpo->size() - *enviado);
                if (!saida.write(corpo->data() + *enviado, n))
                    return false;
                *enviado += n;
                return true;
            };
            if (rota->envio == Envio::sem_tamanho)
                resposta.set_content_provider(tipo, fornecer);
            else
                resposta.set_chunked_content_provider(tipo, fornecer);
            return;
        }
        }
    }
};

ServidorHttp::ServidorHttp()
    : m_impl(std::make_unique<Impl>())
{
    m_impl->servidor = std::make_unique<httplib::Server>();
    iniciar();
}

ServidorHttp::ServidorHttp(const CertificadosTeste& certificados)
    : m_impl(std::make_unique<Impl>())
    , m_https(true)
{
    m_impl->servidor = std::make_unique<httplib::SSLServer>(certificados.certificado().c_str(), certificados.chave().c_str());
    iniciar();
}

void ServidorHttp::iniciar()
{
    isolar_de_proxy();
    auto& servidor = *m_impl->servidor;
    if (!servidor.is_valid())
        throw std::runtime_error("servidor de teste: configuracao invalida");
    // One response per connection: a body without a length ends only when the
    // connection closes, and httplib closes a kept-alive one only after its wait.
    servidor.set_keep_alive_max_count(1);
    // Short waits, so a connection a test leaves open never holds up the destructor long.
    servidor.set_keep_alive_timeout(1);
    servidor.set_read_timeout(2s);
    servidor.set_write_timeout(2s);
    servidor.Get(".*", [impl = m_impl.get()](const httplib::Request& pedido, httplib::Response& resposta) {
        impl->responder(pedido, resposta);
    });
    m_porta = servidor.bind_to_any_port("127.0.0.1");
    if (m_porta <= 0)
        throw std::runtime_error("servidor de teste: sem porta");
    m_thread = std::thread([&servidor] { servidor.listen_after_bind(); });
    const auto limite = std::chrono::steady_clock::now() + 10s;
    while (!servidor.is_running()) {
        if (std::chrono::steady_clock::now() > limite) {
            servidor.stop();
            m_thread.join();
            throw std::runtime_error("servidor de teste: nao iniciou");
        }
        std::this_thread::sleep_for(1ms);
    }
}

ServidorHttp::~ServidorHttp()
{
    {
        std::lock_guard trava(m_impl->mutex);
        m_impl->parando = true;
    }
    m_impl->cv.notify_all();
    m_impl->servidor->stop();
    m_thread.join();
}

std::string ServidorHttp::url(std::string_view caminho) const
{
    return std::string(m_https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_porta) + std::string(caminho);
}

std::string ServidorHttp::url_localhost(std::string_view caminho) const
{
    return std::string(m_https ? "https" : "http") + "://localhost:" + std::to_string(m_porta) + std::string(caminho);
}

void ServidorHttp::rota(const std::string& caminho, Resposta resposta)
{
    std::lock_guard trava(m_impl->mutex);
    m_impl->rotas[caminho] = std::move(resposta);
}

void ServidorHttp::corpo(const std::string& caminho, std::string bytes, Envio envio)
{
    Resposta r;
    r.corpo = std::move(bytes);
    r.envio = envio;
    rota(caminho, std::move(r));
}

void ServidorHttp::status(const std::string& caminho, int codigo, std::string bytes)
{
    Resposta r;
    r.status = codigo;
    r.corpo = std::move(bytes);
    rota(caminho, std::move(r));
}

void ServidorHttp::redirecionar(const std::string& caminho, const std::string& destino, int codigo)
{
    Resposta r;
    r.status = codigo;
    r.cabecalhos.emplace_back("Location", destino.starts_with('/') ? url(destino) : destino);
    rota(caminho, std::move(r));
}

void ServidorHttp::cadeia_de_redirecionamentos(const std::string& inicio, int saltos, const std::string& destino, int codigo)
{
    for (int i = 0; i < saltos; ++i) {
        const std::string de = i == 0 ? inicio : inicio + "/" + std::to_string(i);
        const std::string para = i + 1 == saltos ? destino : inicio + "/" + std::to_string(i + 1);
        redirecionar(de, para, codigo);
    }
}

void ServidorHttp::lento(const std::string& caminho, std::string bytes, std::size_t pedaco, std::chrono::milliseconds intervalo,
    Envio envio)
{
    Resposta r;
    r.corpo = std::move(bytes);
    r.envio = envio;
    r.pedaco = pedaco;
    r.intervalo = intervalo;
    rota(caminho, std::move(r));
}

std::vector<PedidoRecebido> ServidorHttp::pedidos() const
{
    std::lock_guard trava(m_impl->mutex);
    return m_impl->pedidos;
}

std::vector<PedidoRecebido> ServidorHttp::pedidos(std::string_view caminho) const
{
    std::lock_guard trava(m_impl->mutex);
    std::vector<PedidoRecebido> deste;
    for (const auto& p : m_impl->pedidos)
        if (p.caminho == caminho)
            deste.push_back(p);
    return deste;
}

}
