#pragma once

// What the HTTP client's tests share.
#include "platform/http.h"
#include "support/servidor_http.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace velmoria::teste {

inline constexpr const char* AGENTE = "Velmoria-Launcher";

// What one request delivered, and how.
struct Recebido {
    int cabecalhos = 0;
    bool cabecalho_antes_do_corpo = true;
    plataforma::CabecalhoResposta cabecalho;
    std::string corpo;
    std::size_t maior_bloco = 0;
    int blocos = 0;
};

Recebido baixar(const std::string& url, std::chrono::milliseconds prazo = std::chrono::seconds(2), std::size_t bloco = 262144);

// The body, or the failure's text.
std::string corpo_ou_falha(const std::string& url, std::chrono::milliseconds prazo);

// The request carried the launcher's agent, once.
void espera_um_so_agente(const PedidoRecebido& pedido);

}
