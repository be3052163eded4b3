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

// A relay on 127.0.0.1 (port chosen by the system) in front of another local
// server, for pauses no real server makes: the bytes coming back stop for a
// while after given offsets of each connection, inside a secure handshake
// for example.
//
//     teste::ServidorHttp servidor(certificados);
//     teste::Retransmissor lento(servidor.porta(), {5, 60}, 2s);
//     http_get({lento.url("https", "/x"), ...});
//
// Connections are relayed in turn on the relay's own thread; the destructor
// stops it, cutting a pause short.
namespace velmoria::teste {

class Retransmissor {
public:
    Retransmissor(int destino, std::vector<std::size_t> pausas_apos, std::chrono::milliseconds pausa);
    ~Retransmissor();
    Retransmissor(const Retransmissor&) = delete;
    Retransmissor& operator=(const Retransmissor&) = delete;

    int porta() const { return m_porta; }
    // esquema + "://127.0.0.1:PORT" + caminho.
    std::string url(std::string_view esquema, std::string_view caminho = "/") const;

private:
    void servir();
    void retransmitir(soquete::Soquete cliente);
    bool esperar(std::chrono::milliseconds pausa);

    int m_destino;
    std::vector<std::size_t> m_pausas_apos;
    std::chrono::milliseconds m_pausa;
    soquete::Soquete m_escuta = soquete::INVALIDO;
    int m_porta = 0;
    std::atomic<bool> m_parar{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::thread m_thread;
};

}
