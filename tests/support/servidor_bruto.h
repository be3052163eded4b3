#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/soquete.h"

// A raw TCP server on 127.0.0.1 (port chosen by the system) that answers every
// connection with the same scripted bytes, for replies no real HTTP server sends:
//
//     teste::ServidorBruto servidor(teste::Roteiro()
//         .enviar("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")
//         .fechar());
//     http_get({servidor.url(), ...});      // a body cut short
//
// Each connection is served in turn on the server's own thread: the request is
// read up to its blank line (unless the script says not to), then the steps run.
// The destructor stops the thread; a pause in progress is cut short.
namespace velmoria::teste {

class Roteiro {
public:
    struct Passo {
        enum class Tipo { enviar, pausar, fechar, reiniciar };
        Tipo tipo;
        std::string bytes;
        std::chrono::milliseconds pausa{0};
    };

    // Sends the bytes as they are.
    Roteiro& enviar(std::string bytes);
    // Sends the bytes pedaco at a time with a pause of intervalo before each piece.
    Roteiro& gotejar(std::string_view bytes, std::size_t pedaco, std::chrono::milliseconds intervalo);
    // Sends nothing for that long.
    Roteiro& pausar(std::chrono::milliseconds pausa);
    // Closes the connection in order (the script also ends so when it runs out).
    Roteiro& fechar();
    // Resets the connection (SO_LINGER 0, so the peer sees a reset, not an end).
    Roteiro& reiniciar();
    // Starts the steps as soon as the connection is accepted, without reading the request.
    Roteiro& sem_ler_pedido();

    const std::vector<Passo>& passos() const { return m_passos; }
    bool le_pedido() const { return m_le_pedido; }

private:
    std::vector<Passo> m_passos;
    bool m_le_pedido = true;
};

// Ready-made scripts for the usual faults.
namespace roteiros {
    // A status line that is not HTTP ("HTTP/1.1 2OO OK").
    Roteiro status_malformado();
    // Content-Length: prometido, then enviado bytes of it, then an orderly close.
    Roteiro corpo_curto(std::size_t prometido, std::size_t enviado);
    // Content-Length: prometido, enviado bytes, then a reset.
    Roteiro reinicio_no_corpo(std::size_t prometido, std::size_t enviado);
    // Headers and antes bytes of a body of prometido, then silence for pausa.
    Roteiro pausa_no_corpo(std::size_t prometido, std::size_t antes, std::chrono::milliseconds pausa);
    // A chunked body whose chunk sizes are not hexadecimal.
    Roteiro pedacos_quebrados();
    // A chunked body cut off before its last chunk.
    Roteiro pedacos_interrompidos();
    // A header line of that many bytes.
    Roteiro cabecalho_longo(std::size_t tamanho);
    // Nothing at all for pausa after the request, then a close.
    Roteiro silencio(std::chrono::milliseconds pausa);
    // A 200 with the given headers (each "Name: value") and body.
    Roteiro resposta(const std::vector<std::string>& cabecalhos, std::string_view corpo);
}

class ServidorBruto {
public:
    explicit ServidorBruto(Roteiro roteiro);
    ~ServidorBruto();
    ServidorBruto(const ServidorBruto&) = delete;
    ServidorBruto& operator=(const ServidorBruto&) = delete;

    int porta() const { return m_porta; }
    // "http://127.0.0.1:PORT" + caminho.
    std::string url(std::string_view caminho = "/") const;
    // The raw request texts received so far (up to their blank line), in order.
    std::vector<std::string> pedidos() const;

private:
    void servir();
    void atender(soquete::Soquete conexao);
    // Waits for that long or until the server stops; false when it stops.
    bool esperar(std::chrono::milliseconds pausa);

    Roteiro m_roteiro;
    soquete::Soquete m_escuta = soquete::INVALIDO;
    int m_porta = 0;
    std::atomic<bool> m_parar{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_pedidos;
    std::thread m_thread;
};

}
