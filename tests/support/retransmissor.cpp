#include "support/retransmissor.h"

#include <algorithm>
#include <utility>

namespace velmoria::teste {

Retransmissor::Retransmissor(int destino, std::vector<std::size_t> pausas_apos, std::chrono::milliseconds pausa)
    : m_destino(destino)
    , m_pausas_apos(std::move(pausas_apos))
    , m_pausa(pausa)
{
    std::sort(m_pausas_apos.begin(), m_pausas_apos.end());
    m_escuta = soquete::escutar_loopback(m_porta);
    m_thread = std::thread([this] { servir(); });
}

Retransmissor::~Retransmissor()
{
    {
        std::lock_guard trava(m_mutex);
        m_parar = true;
    }
    m_cv.notify_all();
    m_thread.join();
    soquete::fechar(m_escuta);
}

std::string Retransmissor::url(std::string_view esquema, std::string_view caminho) const
{
    return std::string(esquema) + "://127.0.0.1:" + std::to_string(m_porta) + std::string(caminho);
}

bool Retransmissor::esperar(std::chrono::milliseconds pausa)
{
    std::unique_lock trava(m_mutex);
    return !m_cv.wait_for(trava, pausa, [this] { return m_parar.load(); });
}

void Retransmissor::servir()
{
    while (!m_parar) {
        if (!soquete::legivel(m_escuta, 20))
            continue;
        const auto cliente = soquete::aceitar(m_escuta);
        if (cliente != soquete::INVALIDO)
            retransmitir(cliente);
    }
}

void Retransmissor::retransmitir(soquete::Soquete cliente)
{
    const auto servidor = soquete::conectar_loopback(m_destino);
    std::size_t devolvidos = 0;
    auto proxima = m_pausas_apos.begin();
    char bloco[16384];
    bool aberta = servidor != soquete::INVALIDO;
    const auto passar = [&](soquete::Soquete de, soquete::Soquete para, std::size_t limite) {
        const long n = soquete::receber(de, bloco, std::min(sizeof bloco, limite));
        if (n <= 0 || soquete::enviar(para, bloco, static_cast<std::size_t>(n)) != n)
            return 0L;
        return n;
    };
    while (aberta && !m_parar) {
        if (soquete::legivel(cliente, 5) && passar(cliente, servidor, sizeof bloco) == 0)
            aberta = false;
        if (!aberta || !soquete::legivel(servidor, 5))
            continue;
        const std::size_t limite = proxima == m_pausas_apos.end() ? sizeof bloco : *proxima - devolvidos;
        const long n = passar(servidor, cliente, limite);
        if (n == 0) {
            aberta = false;
            continue;
        }
        devolvidos += static_cast<std::size_t>(n);
        if (proxima != m_pausas_apos.end() && devolvidos == *proxima) {
            ++proxima;
            esperar(m_pausa);
        }
    }
    if (servidor != soquete::INVALIDO)
        soquete::fechar_em_ordem(servidor);
    soquete::fechar_em_ordem(cliente);
}

}
