#include "support/servidor_http.h"

#include "support/servidor_tls.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace velmoria::teste {

using namespace std::chrono_literals;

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

ServidorHttp::ServidorHttp(const CertificadosTeste& certificados, std::chrono::seconds espera)
    : m_impl(std::make_unique<Impl>())
    , m_https(true)
    , m_espera(espera)
{
    m_impl->servidor = criar_servidor_tls(certificados);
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
    servidor.set_read_timeout(m_espera);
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
