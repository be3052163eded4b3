#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace velmoria::plataforma {

// Whether a redirection may lead from https to http.
enum class Rebaixamento { permitido, recusado };

struct PedidoHttp {
    std::string url;
    // The one request header of the launcher's own: "User-Agent: <agente>".
    std::string agente;
    // Bounds the connection and every single wait for data, not the whole transfer.
    std::chrono::milliseconds prazo;
    // The largest block handed to ao_bloco.
    std::size_t tamanho_bloco;
    // The manifest names every package's digest, so it never travels a
    // redirection from https to http; a package's digest checks what arrives.
    Rebaixamento rebaixamento = Rebaixamento::permitido;
};

struct CabecalhoResposta {
    long status = 0;
    // The raw value of Content-Length, when the response has the header.
    std::optional<std::string> content_length;
    // The size it announces; nothing when it announces none (missing, empty,
    // negative, or beyond a signed 64-bit count).
    std::optional<std::int64_t> tamanho;
};

// One GET, redirections (301, 302, 303, 307, 308; at most 10) followed with the
// same header and time-out (from https to http only when the request allows
// it), certificates and host names always verified against
// the system's trusted certificates, the system's proxy used. On POSIX the
// trusted set may be replaced through OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR
// variables (tests trust their own CA so); verification itself never goes off. ao_cabecalho is
// called once, after the final response's headers, with a success status; then
// ao_bloco for every block of the body in order; the call returns at the end of
// the body. Throws FalhaEnderecoInvalido, FalhaRede, FalhaStatusHttp or
// FalhaRespostaMalformada; a failure thrown by a callback ends the transfer and
// reaches the caller unchanged.
void http_get(const PedidoHttp& pedido,
    const std::function<void(const CabecalhoResposta&)>& ao_cabecalho,
    const std::function<void(std::span<const char>)>& ao_bloco);

}
