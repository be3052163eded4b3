#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/pasta_temporaria.h"

// A real HTTP and HTTPS server on 127.0.0.1 for tests, on a port the system picks.
//
//     teste::ServidorHttp servidor;                       // or ServidorHttp(certificados) for HTTPS
//     servidor.corpo("/manifest.json", R"({"versao": "1"})");
//     servidor.cadeia_de_redirecionamentos("/r", 2, "/manifest.json");
//     http_get({servidor.url("/r"), ...});
//     servidor.pedidos("/r/1")[0].cabecalho("User-Agent");
//
// Routes may be added at any time, also while requests are served; a path with no
// route answers 404. Every request received is kept and can be read back. The
// server runs on its own thread and stops in the destructor, which also cuts short
// any slow body still being sent.
namespace velmoria::teste {

// Removes the proxy variables from the test process's environment and sets
// no_proxy for the loopback names, so clients talk to the local servers directly.
// Both servers call it when they are built; call it from the main thread.
void isolar_de_proxy();

// A test certificate authority and a server certificate signed by it for
// "localhost" and 127.0.0.1, made now with libcrypto and written as PEM files to a
// temporary folder that goes with the object. Two instances are two unrelated CAs.
// nomes is the server certificate's subjectAltName, in OpenSSL's notation.
class CertificadosTeste {
public:
    explicit CertificadosTeste(const std::string& nomes = "DNS:localhost,IP:127.0.0.1");
    ~CertificadosTeste();
    CertificadosTeste(const CertificadosTeste&) = delete;
    CertificadosTeste& operator=(const CertificadosTeste&) = delete;

    const std::filesystem::path& ca() const { return m_ca; }
    const std::filesystem::path& certificado() const { return m_certificado; }
    const std::filesystem::path& chave() const { return m_chave; }

private:
    PastaTemporaria m_pasta;
    std::filesystem::path m_ca;
    std::filesystem::path m_certificado;
    std::filesystem::path m_chave;
};

// Makes the test process trust exactly the given CA through OpenSSL's standard
// SSL_CERT_FILE variable for as long as the object lives (the variable's old value
// comes back afterwards). Only the trust anchors change: every check still runs.
class ConfiarNaCa {
public:
    explicit ConfiarNaCa(const CertificadosTeste& certificados);
    ~ConfiarNaCa();
    ConfiarNaCa(const ConfiarNaCa&) = delete;
    ConfiarNaCa& operator=(const ConfiarNaCa&) = delete;

private:
    std::optional<std::string> m_anterior;
};

// One request as the server received it.
struct PedidoRecebido {
    std::string metodo;
    std::string caminho;
    std::vector<std::pair<std::string, std::string>> cabecalhos;

    // The value of the header of that name (any case); nullopt when absent.
    std::optional<std::string> cabecalho(std::string_view nome) const;
    // How many times a header of that name (any case) was sent.
    std::size_t quantos(std::string_view nome) const;
};

// How a response body goes out.
enum class Envio {
    com_tamanho, // Content-Length, the body at once
    sem_tamanho, // no Content-Length; the end of the body is the closed connection
    em_pedacos, // Transfer-Encoding: chunked
};

struct Resposta {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    std::string corpo;
    Envio envio = Envio::com_tamanho;
    // For sem_tamanho and em_pedacos: the body goes out in pieces of this size
    // (0: one piece), each one after a pause of intervalo. With com_tamanho the
    // same pacing applies after the headers.
    std::size_t pedaco = 0;
    std::chrono::milliseconds intervalo{0};
};

class ServidorHttp {
public:
    // Plain HTTP.
    ServidorHttp();
    // HTTPS with the server certificate of certificados (which must outlive the
    // server). espera bounds each of its waits for the client's bytes, those of
    // the secure handshake included.
    explicit ServidorHttp(const CertificadosTeste& certificados, std::chrono::seconds espera = std::chrono::seconds(2));
    ~ServidorHttp();
    ServidorHttp(const ServidorHttp&) = delete;
    ServidorHttp& operator=(const ServidorHttp&) = delete;

    int porta() const { return m_porta; }
    // "http://127.0.0.1:PORT" + caminho (https for an HTTPS server).
    std::string url(std::string_view caminho = "/") const;
    // The same with "localhost" as the host name.
    std::string url_localhost(std::string_view caminho = "/") const;

    // The response to every GET of caminho (the path without the query).
    void rota(const std::string& caminho, Resposta resposta);

    // 200 with the body and its Content-Length.
    void corpo(const std::string& caminho, std::string bytes, Envio envio = Envio::com_tamanho);
    // The status with a short body.
    void status(const std::string& caminho, int codigo, std::string bytes = "");
    // A redirection to destino (a full URL or a path on this server).
    void redirecionar(const std::string& caminho, const std::string& destino, int codigo = 302);
    // inicio -> inicio/1 -> ... -> inicio/saltos-1 -> destino: saltos redirections in all.
    void cadeia_de_redirecionamentos(const std::string& inicio, int saltos, const std::string& destino, int codigo = 302);
    // 200 whose body goes out pedaco bytes at a time, one piece every intervalo.
    void lento(const std::string& caminho, std::string bytes, std::size_t pedaco, std::chrono::milliseconds intervalo,
        Envio envio = Envio::com_tamanho);

    // Every request received so far, in order of arrival.
    std::vector<PedidoRecebido> pedidos() const;
    // Those of one path.
    std::vector<PedidoRecebido> pedidos(std::string_view caminho) const;

private:
    struct Impl;
    void iniciar();

    std::unique_ptr<Impl> m_impl;
    std::thread m_thread;
    int m_porta = 0;
    bool m_https = false;
    std::chrono::seconds m_espera{2};
};

}
