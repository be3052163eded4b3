#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>

namespace velmoria::plataforma {

// An incremental SHA-256 computation (the system's own implementation).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void atualizar(std::span<const std::byte> dados);
    std::array<unsigned char, 32> finalizar();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
