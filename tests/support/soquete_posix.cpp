#include "support/soquete.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velmoria::teste::soquete {

Soquete escutar_loopback(int& porta)
{
    const int escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (escuta < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in endereco {};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = 0;
    socklen_t tamanho = sizeof endereco;
    if (::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 || ::listen(escuta, 16) != 0
        || ::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
        const int erro = errno;
        ::close(escuta);
        throw std::runtime_error(std::string("servidor bruto: ") + std::strerror(erro));
    }
    porta = ntohs(endereco.sin_port);
    return escuta;
}

bool legivel(Soquete s, int ms)
{
    pollfd p {static_cast<int>(s), POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

Soquete aceitar(Soquete escuta)
{
    const int conexao = ::accept4(static_cast<int>(escuta), nullptr, nullptr, SOCK_CLOEXEC);
    return conexao < 0 ? INVALIDO : conexao;
}

Soquete conectar_loopback(int porta)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return INVALIDO;
    sockaddr_in endereco {};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(static_cast<std::uint16_t>(porta));
    if (::connect(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
        ::close(s);
        return INVALIDO;
    }
    return s;
}

long receber(Soquete s, char* dados, std::size_t tamanho)
{
    return static_cast<long>(::recv(static_cast<int>(s), dados, tamanho, 0));
}

long enviar(Soquete s, const char* dados, std::size_t tamanho)
{
    return static_cast<long>(::send(static_cast<int>(s), dados, tamanho, MSG_NOSIGNAL));
}

void fechar_em_ordem(Soquete s)
{
    // Linux answers a close with unread input by a reset.
    ::shutdown(static_cast<int>(s), SHUT_WR);
    char lixo[4096];
    while (::recv(static_cast<int>(s), lixo, sizeof lixo, MSG_DONTWAIT) > 0) {
    }
    ::close(static_cast<int>(s));
}

void reiniciar(Soquete s)
{
    linger sem_espera {1, 0};
    ::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_LINGER, &sem_espera, sizeof sem_espera);
    ::close(static_cast<int>(s));
}

void fechar(Soquete s)
{
    ::close(static_cast<int>(s));
}

}
