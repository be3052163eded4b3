#include "platform/sha256.h"

#include "platform/falhas.h"
#include "texto_windows.h"

#include <bcrypt.h>

#include <algorithm>
#include <limits>

namespace velmoria::plataforma {

namespace {

void verificar(NTSTATUS status, const char* passo)
{
    if (status < 0)
        throw Falha(std::string("SHA-256 (") + passo + "): NTSTATUS " + std::to_string(static_cast<unsigned long>(status)));
}

}

struct Sha256::Impl {
    BCRYPT_ALG_HANDLE algoritmo = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;

    ~Impl()
    {
        if (hash != nullptr)
            BCryptDestroyHash(hash);
        if (algoritmo != nullptr)
            BCryptCloseAlgorithmProvider(algoritmo, 0);
    }
};

Sha256::Sha256()
    : m_impl(std::make_unique<Impl>())
{
    verificar(BCryptOpenAlgorithmProvider(&m_impl->algoritmo, BCRYPT_SHA256_ALGORITHM, nullptr, 0), "abrir");
    // The object buffer is left to BCrypt (Windows 7 and later).
    verificar(BCryptCreateHash(m_impl->algoritmo, &m_impl->hash, nullptr, 0, nullptr, 0, 0), "criar");
}

Sha256::~Sha256() = default;

void Sha256::atualizar(std::span<const std::byte> dados)
{
    // BCryptHashData takes at most a ULONG at a time.
    while (!dados.empty()) {
        const auto parte = std::min<std::size_t>(dados.size(), std::numeric_limits<ULONG>::max());
        verificar(BCryptHashData(m_impl->hash, reinterpret_cast<PUCHAR>(const_cast<std::byte*>(dados.data())),
                      static_cast<ULONG>(parte), 0),
            "dados");
        dados = dados.subspan(parte);
    }
}

std::array<unsigned char, 32> Sha256::finalizar()
{
    std::array<unsigned char, 32> resultado {};
    verificar(BCryptFinishHash(m_impl->hash, resultado.data(), static_cast<ULONG>(resultado.size()), 0), "final");
    return resultado;
}

}
