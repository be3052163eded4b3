#pragma once

// Private to the http_*.cpp files: the rules of http_get, written once for
// every system. The system's client only moves bytes (libcurl, WinHTTP) and
// asks here what they mean, so a difference between the two cannot hide in
// one of them.
#include "platform/http.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmoria::plataforma {

// Redirections followed for one request; one more is a FalhaStatusHttp.
constexpr int MAX_REDIRECIONAMENTOS = 10;
// The bytes of one response's status line and header lines together.
constexpr std::size_t LIMITE_CABECALHOS = 64 * 1024;

// A what() is one line, even when it quotes an address with control characters in it.
std::string uma_linha(std::string texto);

// Without the blanks (spaces, tabs, CR, LF) at either end.
std::string aparar(std::string_view texto);

// The scheme of an absolute reference, in lower case ("ftp" of "FTP://x");
// empty for a relative one.
std::string esquema_de(std::string_view referencia);

// Refuses, before anything is sent, an address without a scheme or with a
// blank or a control character in it (FalhaEnderecoInvalido), and one whose
// scheme is neither http nor https (FalhaRede). The system's parser judges
// the rest.
void verificar_endereco(const std::string& url);

// One response's headers, fed line by line as they arrive (the line ending
// may be there or not), the status line first.
class CabecalhosLidos {
public:
    // Throws FalhaRespostaMalformada once the lines pass LIMITE_CABECALHOS.
    void linha(std::string_view linha);

    const std::optional<std::string>& content_length() const { return m_content_length; }
    const std::string& location() const { return m_location; }
    bool transfer_encoding() const { return m_transfer_encoding; }

private:
    std::size_t m_bytes = 0;
    std::optional<std::string> m_content_length;
    std::string m_location;
    bool m_transfer_encoding = false;
};

// What the client does with a response whose headers have all arrived.
enum class Desfecho { redirecionar, entregar };

// A redirection with a Location is followed while fewer than
// MAX_REDIRECIONAMENTOS were; a success status is delivered; anything else is
// a FalhaStatusHttp, and a status outside 100..599 or a Content-Length that
// is not a size a FalhaRespostaMalformada. 1xx responses never come here.
Desfecho julgar_resposta(long status, const CabecalhosLidos& cabecalhos, int redirecionamentos_feitos);

// The redirection from atual (an absolute address) to destino (absolute or
// relative): a scheme other than http and https, and, when the request says
// so, https to http, are a FalhaRede.
void verificar_redirecionamento(std::string_view atual, std::string_view destino, Rebaixamento rebaixamento);

// What a Content-Length value announces: its decimal integer (blanks around
// it and one leading '+' allowed); nothing when it is missing, empty,
// negative or beyond a signed 64-bit count, so the body then ends where the
// connection or its chunks end. Any other text is a FalhaRespostaMalformada.
std::optional<std::int64_t> tamanho_anunciado(const std::optional<std::string>& valor);

// The length of the final response's body when its headers fix it: none for
// 204, the announced size when the body is not chunked; otherwise the body
// ends at the close of the connection or at its last chunk.
std::optional<std::int64_t> tamanho_do_corpo(long status, const CabecalhosLidos& cabecalhos);

// A body that ended before the length its headers fixed is a FalhaRespostaMalformada.
void verificar_corpo_completo(std::int64_t recebidos, std::optional<std::int64_t> tamanho);

// The time-out of one request: it bounds the connection and every single
// wait for data, never the whole transfer; any bytes received end a wait.
class Espera {
public:
    explicit Espera(std::chrono::milliseconds prazo);
    void recebeu();
    // Zero once the time-out since the last bytes has run out.
    std::chrono::milliseconds restante() const;
    // The FalhaRede of a wait that ran out.
    [[noreturn]] void esgotada() const;

private:
    std::chrono::milliseconds m_prazo;
    std::chrono::steady_clock::time_point m_ultimo;
};

// The time-out as a system's whole milliseconds: at least 1, at most 2^31 - 1.
unsigned long prazo_em_ms(std::chrono::milliseconds prazo);

// "nenhuma resposta do servidor em 3 s": the text of a wait that ran out.
std::string texto_prazo_esgotado(std::chrono::milliseconds prazo);

// The common WinHTTP failure codes that a system without winhttp.dll's
// message table would show bare: a short text for each; empty for others.
std::string texto_codigo_winhttp(unsigned long codigo);

}
