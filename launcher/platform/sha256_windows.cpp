#include "platform/sha256.h"

#include "platform/falhas.h"
#include "texto_windows.h"

#include <bcrypt.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

namespace velmoria::plataforma {

namespace {

void verificar(NTSTATUS status, const char* passo)
{
    if (status < 0)
        throw Falha(std::string("SHA-256 (") + passo + "): NTSTATUS " + std::to_string(static_cast<unsigned long>(status)));
}

// The provider is opened once, for every hash of the run: BCrypt allows one
// handle to serve many threads, and opening it is the costly step. It is
// never closed; the process's end releases it.
struct Provedor {
    BCRYPT_ALG_HANDLE algoritmo = nullptr;
    ULONG tamanho_objeto = 0;

    Provedor()
    {
        verificar(BCryptOpenAlgorithmProvider(&algoritmo, BCRYPT_SHA256_ALGORITHM, nullptr, 0), "abrir");
        ULONG escritos = 0;
        verificar(BCryptGetProperty(algoritmo, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&tamanho_objeto),
                      sizeof(tamanho_objeto), &escritos, 0),
            "tamanho");
    }
};

const Provedor& provedor()
{
    // A failed open throws out of the initialisation, which the next call tries again.
    static const Provedor p;
    return p;
}

}

struct Sha256::Impl {
    // The hash object lives in memory of ours: Windows Vista requires it
    // (a null buffer works from Windows 7 only).
    std::unique_ptr<UCHAR[]> objeto;
    BCRYPT_HASH_HANDLE hash = nullptr;

    ~Impl()
    {
        if (hash != nullptr)
            BCryptDestroyHash(hash);
    }
};

Sha256::Sha256()
    : m_impl(std::make_unique<Impl>())
{
    const auto& p = provedor();
    m_impl->objeto = std::make_unique<UCHAR[]>(p.tamanho_objeto);
    verificar(BCryptCreateHash(p.algoritmo, &m_impl->hash, m_impl->objeto.get(), p.tamanho_objeto, nullptr, 0, 0),
        "criar");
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
