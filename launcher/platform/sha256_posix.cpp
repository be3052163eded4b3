#include "platform/sha256.h"

#include <openssl/evp.h>

#include <new>

#include "platform/falhas.h"

namespace velmoria::plataforma {

struct Sha256::Impl {
    EVP_MD_CTX* contexto = nullptr;
    EVP_MD* algoritmo = nullptr;
    ~Impl()
    {
        EVP_MD_CTX_free(contexto);
        EVP_MD_free(algoritmo);
    }
};

// EVP picks the CPU's SHA extensions where it has them.
Sha256::Sha256()
    : m_impl(std::make_unique<Impl>())
{
    m_impl->algoritmo = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    m_impl->contexto = EVP_MD_CTX_new();
    if (!m_impl->algoritmo || !m_impl->contexto)
        throw std::bad_alloc();
    if (EVP_DigestInit_ex2(m_impl->contexto, m_impl->algoritmo, nullptr) != 1)
        throw Falha("SHA-256 indisponivel");
}

Sha256::~Sha256() = default;

void Sha256::atualizar(std::span<const std::byte> dados)
{
    if (EVP_DigestUpdate(m_impl->contexto, dados.data(), dados.size()) != 1)
        throw Falha("SHA-256: falha ao calcular");
}

std::array<unsigned char, 32> Sha256::finalizar()
{
    std::array<unsigned char, 32> resumo {};
    unsigned int tamanho = 0;
    if (EVP_DigestFinal_ex(m_impl->contexto, resumo.data(), &tamanho) != 1 || tamanho != resumo.size())
        throw Falha("SHA-256: falha ao calcular");
    return resumo;
}

}
