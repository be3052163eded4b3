#pragma once

#include <cstddef>
#include <cstdint>

// The few socket calls of the raw test server, one source per operating system
// (a descriptor on POSIX, a SOCKET on Windows). Loopback only.
namespace velmoria::teste::soquete {

using Soquete = std::intptr_t;
inline constexpr Soquete INVALIDO = -1;

// A listening socket on 127.0.0.1 with a port the system picks, stored in porta.
// Throws std::runtime_error.
Soquete escutar_loopback(int& porta);
// True when a read (or an accept) would not block within ms milliseconds.
bool legivel(Soquete s, int ms);
// INVALIDO on failure.
Soquete aceitar(Soquete escuta);
// A connection to 127.0.0.1:porta; INVALIDO on failure.
Soquete conectar_loopback(int porta);
// Bytes read, 0 at the peer's end, negative on failure.
long receber(Soquete s, char* dados, std::size_t tamanho);
// Bytes sent, negative on failure; never raises a signal.
long enviar(Soquete s, const char* dados, std::size_t tamanho);
// Ends the sending side, drains what the peer sent (so that closing does not
// turn into a reset) and closes.
void fechar_em_ordem(Soquete s);
// Closes so that the peer sees a reset (SO_LINGER 0).
void reiniciar(Soquete s);
void fechar(Soquete s);

}
