#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace velmoria {

// One field of the shared record: every store and every read takes the field's
// lock for that single access only, so a value is always seen whole, and the
// stores of one thread become visible to another in the order they were made
// (each unlock happens-before the next lock of the same field, and program
// order chains the fields).
template<typename T>
class Compartilhado {
public:
    explicit Compartilhado(T valor)
        : m_valor(std::move(valor))
    {
    }
    Compartilhado(const Compartilhado&) = delete;
    Compartilhado& operator=(const Compartilhado&) = delete;

    T ler() const
    {
        std::lock_guard trava(m_trava);
        return m_valor;
    }

    void guardar(T valor)
    {
        std::lock_guard trava(m_trava);
        m_valor = std::move(valor);
    }

private:
    mutable std::mutex m_trava;
    T m_valor;
};

// The status record shared by the update thread (which writes it) and the
// drawing loop (which reads it, and writes erro once after terminou).
class EstadoLauncher {
public:
    EstadoLauncher()
        : mensagem("Verificando atualizacoes...")
        , progresso(-1.0)
        , erro("")
        , terminou(false)
        , caminho_jogo(std::nullopt)
    {
    }

    Compartilhado<std::string> mensagem;
    Compartilhado<double> progresso;
    Compartilhado<std::string> erro;
    Compartilhado<bool> terminou;
    Compartilhado<std::optional<std::filesystem::path>> caminho_jogo;
};

}
