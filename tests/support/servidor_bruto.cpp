#include "support/servidor_bruto.h"

#include <stdexcept>

#include "support/servidor_http.h"
#include "support/soquete.h"

namespace velmoria::teste {

using namespace std::chrono_literals;

Roteiro& Roteiro::enviar(std::string bytes)
{
    m_passos.push_back({Passo::Tipo::enviar, std::move(bytes), {}});
    return *this;
}

Roteiro& Roteiro::gotejar(std::string_view bytes, std::size_t pedaco, std::chrono::milliseconds intervalo)
{
    if (pedaco == 0)
        pedaco = bytes.size();
    for (std::size_t i = 0; i < bytes.size(); i += pedaco) {
        pausar(intervalo);
        enviar(std::string(bytes.substr(i, pedaco)));
    }
    return *this;
}

Roteiro& Roteiro::pausar(std::chrono::milliseconds pausa)
{
    m_passos.push_back({Passo::Tipo::pausar, {}, pausa});
    return *this;
}

Roteiro& Roteiro::fechar()
{
    m_passos.push_back({Passo::Tipo::fechar, {}, {}});
    return *this;
}

Roteiro& Roteiro::reiniciar()
{
    m_passos.push_back({Passo::Tipo::reiniciar, {}, {}});
    return *this;
}

Roteiro& Roteiro::sem_ler_pedido()
{
    m_le_pedido = false;
    return *this;
}

namespace roteiros {

    namespace {
        std::string cabecalhos_com_tamanho(std::size_t tamanho)
        {
            return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(tamanho)
                + "\r\nConnection: close\r\n\r\n";
        }
    }

    Roteiro status_malformado()
    {
        return Roteiro().enviar("HTTP/1.1 2OO OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok").fechar();
    }

    Roteiro corpo_curto(std::size_t prometido, std::size_t enviado)
    {
        return Roteiro().enviar(cabecalhos_com_tamanho(prometido) + std::string(enviado, 'c')).fechar();
    }

    Roteiro reinicio_no_corpo(std::size_t prometido, std::size_t enviado)
    {
        // The pause lets the bytes leave before the reset discards what is still queued.
        return Roteiro().enviar(cabecalhos_com_tamanho(prometido) + std::string(enviado, 'r')).pausar(100ms).reiniciar();
    }

    Roteiro pausa_no_corpo(std::size_t prometido, std::size_t antes, std::chrono::milliseconds pausa)
    {
        return Roteiro().enviar(cabecalhos_com_tamanho(prometido) + std::string(antes, 'p')).pausar(pausa).fechar();
    }

    Roteiro pedacos_quebrados()
    {
        return Roteiro()
            .enviar("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                    "5\r\nabcde\r\nzz\r\nnot hex\r\n0\r\n\r\n")
            .fechar();
    }

    Roteiro pedacos_interrompidos()
    {
        return Roteiro()
            .enviar("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                    "5\r\nabcde\r\n10\r\nonly part")
            .fechar();
    }

    Roteiro cabecalho_longo(std::size_t tamanho)
    {
        return Roteiro()
            .enviar("HTTP/1.1 200 OK\r\nX-Longo: " + std::string(tamanho, 'x') + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
            .fechar();
    }

    Roteiro silencio(std::chrono::milliseconds pausa)
    {
        return Roteiro().pausar(pausa).fechar();
    }

    Roteiro resposta(const std::vector<std::string>& cabecalhos, std::string_view corpo)
    {
        std::string texto = "HTTP/1.1 200 OK\r\n";
        for (const auto& c : cabecalhos)
            texto += c + "\r\n";
        texto += "Connection: close\r\n\r\n";
        texto += corpo;
        return Roteiro().enviar(std::move(texto)).fechar();
    }

}

ServidorBruto::ServidorBruto(Roteiro roteiro)
    : m_roteiro(std::move(roteiro))
{
    isolar_de_proxy();
    m_escuta = soquete::escutar_loopback(m_porta);
    m_thread = std::thread([this] { servir(); });
}

ServidorBruto::~ServidorBruto()
{
    {
        std::lock_guard trava(m_mutex);
        m_parar = true;
    }
    m_cv.notify_all();
    m_thread.join();
    soquete::fechar(m_escuta);
}

std::string ServidorBruto::url(std::string_view caminho) const
{
    return "http://127.0.0.1:" + std::to_string(m_porta) + std::string(caminho);
}

std::vector<std::string> ServidorBruto::pedidos() const
{
    std::lock_guard trava(m_mutex);
    return m_pedidos;
}

bool ServidorBruto::esperar(std::chrono::milliseconds pausa)
{
    std::unique_lock trava(m_mutex);
    return !m_cv.wait_for(trava, pausa, [this] { return m_parar.load(); });
}

void ServidorBruto::servir()
{
    while (!m_parar) {
        // A short poll so the thread notices the destructor without a wake-up pipe.
        if (!soquete::legivel(m_escuta, 20))
            continue;
        const auto conexao = soquete::aceitar(m_escuta);
        if (conexao == soquete::INVALIDO)
            continue;
        atender(conexao);
    }
}

void ServidorBruto::atender(soquete::Soquete conexao)
{
    if (m_roteiro.le_pedido()) {
        std::string pedido;
        const auto limite = std::chrono::steady_clock::now() + 5s;
        char bloco[4096];
        while (pedido.find("\r\n\r\n") == std::string::npos && !m_parar && std::chrono::steady_clock::now() < limite) {
            if (!soquete::legivel(conexao, 20))
                continue;
            const long n = soquete::receber(conexao, bloco, sizeof bloco);
            if (n <= 0)
                break;
            pedido.append(bloco, static_cast<std::size_t>(n));
        }
        std::lock_guard trava(m_mutex);
        m_pedidos.push_back(pedido.substr(0, pedido.find("\r\n\r\n")));
    }
    for (const auto& passo : m_roteiro.passos()) {
        if (m_parar)
            break;
        switch (passo.tipo) {
        case Roteiro::Passo::Tipo::enviar: {
            std::size_t enviado = 0;
            while (enviado < passo.bytes.size()) {
                const long n = soquete::enviar(conexao, passo.bytes.data() + enviado, passo.bytes.size() - enviado);
                if (n <= 0)
                    break;
                enviado += static_cast<std::size_t>(n);
            }
            if (enviado < passo.bytes.size()) {
                soquete::fechar(conexao);
                return;
            }
            break;
        }
        case Roteiro::Passo::Tipo::pausar:
            esperar(passo.pausa);
            break;
        case Roteiro::Passo::Tipo::fechar:
            soquete::fechar_em_ordem(conexao);
            return;
        case Roteiro::Passo::Tipo::reiniciar:
            soquete::reiniciar(conexao);
            return;
        }
    }
    soquete::fechar_em_ordem(conexao);
}

}
