#include "support/soquete.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace velmoria::teste::soquete {

namespace {

void iniciar_winsock()
{
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] {
        WSADATA dados;
        if (WSAStartup(MAKEWORD(2, 2), &dados) != 0)
            throw std::runtime_error("WSAStartup falhou");
    });
}

SOCKET nativo(Soquete s)
{
    return static_cast<SOCKET>(s);
}

}

Soquete escutar_loopback(int& porta)
{
    iniciar_winsock();
    const SOCKET escuta = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (escuta == INVALID_SOCKET)
        throw std::runtime_error("socket: " + std::to_string(WSAGetLastError()));
    // No other socket may take the same port while this one listens.
    BOOL exclusivo = TRUE;
    ::setsockopt(escuta, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusivo), sizeof exclusivo);
    sockaddr_in endereco {};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = 0;
    int tamanho = sizeof endereco;
    if (::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 || ::listen(escuta, 16) != 0
        || ::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
        const int erro = WSAGetLastError();
        ::closesocket(escuta);
        throw std::runtime_error("servidor bruto: " + std::to_string(erro));
    }
    porta = ntohs(endereco.sin_port);
    return static_cast<Soquete>(escuta);
}

bool legivel(Soquete s, int ms)
{
    WSAPOLLFD p {nativo(s), POLLRDNORM, 0};
    return ::WSAPoll(&p, 1, ms) > 0;
}

Soquete aceitar(Soquete escuta)
{
    const SOCKET conexao = ::accept(nativo(escuta), nullptr, nullptr);
    return conexao == INVALID_SOCKET ? INVALIDO : static_cast<Soquete>(conexao);
}

Soquete conectar_loopback(int porta)
{
    iniciar_winsock();
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return INVALIDO;
    sockaddr_in endereco {};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(static_cast<u_short>(porta));
    if (::connect(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
        ::closesocket(s);
        return INVALIDO;
    }
    return static_cast<Soquete>(s);
}

long receber(Soquete s, char* dados, std::size_t tamanho)
{
    return ::recv(nativo(s), dados, static_cast<int>(tamanho), 0);
}

long enviar(Soquete s, const char* dados, std::size_t tamanho)
{
    return ::send(nativo(s), dados, static_cast<int>(tamanho), 0);
}

void fechar_em_ordem(Soquete s)
{
    ::shutdown(nativo(s), SD_SEND);
    u_long sem_bloquear = 1;
    ::ioctlsocket(nativo(s), FIONBIO, &sem_bloquear);
    char lixo[4096];
    while (::recv(nativo(s), lixo, sizeof lixo, 0) > 0) {
    }
    ::closesocket(nativo(s));
}

void reiniciar(Soquete s)
{
    linger sem_espera {1, 0};
    ::setsockopt(nativo(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&sem_espera), sizeof sem_espera);
    ::closesocket(nativo(s));
}

void fechar(Soquete s)
{
    ::closesocket(nativo(s));
}

}
