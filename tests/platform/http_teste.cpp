#include "http_teste.h"

#include "platform/falhas.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmoria::teste {

using plataforma::CabecalhoResposta;
using plataforma::http_get;
using plataforma::PedidoHttp;

Recebido baixar(const std::string& url, std::chrono::milliseconds prazo, std::size_t bloco)
{
    Recebido r;
    http_get(PedidoHttp {url, AGENTE, prazo, bloco},
        [&](const CabecalhoResposta& c) {
            ++r.cabecalhos;
            r.cabecalho = c;
        },
        [&](std::span<const char> dados) {
            if (r.cabecalhos == 0)
                r.cabecalho_antes_do_corpo = false;
            r.corpo.append(dados.data(), dados.size());
            r.maior_bloco = std::max(r.maior_bloco, dados.size());
            ++r.blocos;
        });
    return r;
}

std::string corpo_ou_falha(const std::string& url, std::chrono::milliseconds prazo)
{
    try {
        return baixar(url, prazo).corpo;
    } catch (const Falha& f) {
        return std::string("falha: ") + f.what();
    }
}

void espera_um_so_agente(const PedidoRecebido& pedido)
{
    EXPECT_EQ(pedido.quantos("User-Agent"), 1u) << pedido.caminho;
    EXPECT_EQ(pedido.cabecalho("User-Agent"), AGENTE) << pedido.caminho;
}

}
