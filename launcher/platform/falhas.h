#pragma once

#include <stdexcept>
#include <string>

// The one vocabulary of failures. Third-party errors (libcurl, WinHTTP, libzip,
// std::filesystem, nlohmann-json) are converted into these where they happen,
// so the update run's handlers see nothing else. Every what() is one line a
// player can read.
namespace velmoria {

class Falha : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The two families the update run handles, one per handler: a failure of the
// manifest query of the first kind ends the run without touching anything; a
// failure of a package step of the second ends the package stage. A kind can
// belong to both, so Falha is their virtual base and the kind itself (the
// most derived class) gives it its text: the families' own initialisations of
// Falha below are never used. A kind in neither family reaches only the run's
// last guard.
class FalhaDaConsulta : public virtual Falha {
protected:
    FalhaDaConsulta()
        : Falha(std::string())
    {
    }
};

class FalhaDoPacote : public virtual Falha {
protected:
    FalhaDoPacote()
        : Falha(std::string())
    {
    }
};

// Caught by both handlers.
class FalhaDeEntradaSaida : public FalhaDaConsulta, public FalhaDoPacote {
protected:
    FalhaDeEntradaSaida()
        : Falha(std::string())
    {
    }
};

// A kind of failure in the given families, told apart from the others by Tipo.
// As the most derived class it gives Falha its text.
template<typename Tipo, typename... Familias>
class FalhaEm : public Familias... {
public:
    explicit FalhaEm(const std::string& texto)
        : Falha(texto)
    {
    }
};

// No route, name not resolved, refused or reset connection, TLS or certificate
// failure, proxy failure, a wait for data longer than the time-out.
using FalhaRede = FalhaEm<struct TipoRede, FalhaDeEntradaSaida>;

// A final status outside 200..299, or more redirections than allowed.
class FalhaStatusHttp : public FalhaDeEntradaSaida {
public:
    FalhaStatusHttp(const std::string& texto, long status)
        : Falha(texto)
        , m_status(status)
    {
    }
    long status() const { return m_status; }

private:
    long m_status;
};

// A status line or header that is not HTTP, a body cut short, a broken chunked body.
class FalhaRespostaMalformada : public Falha {
public:
    using Falha::Falha;
};

// An address the HTTP client rejects before sending anything.
class FalhaEnderecoInvalido : public Falha {
public:
    using Falha::Falha;
};

// Any file-system or operating-system input/output failure.
using FalhaArquivo = FalhaEm<struct TipoArquivo, FalhaDeEntradaSaida>;

// Not a ZIP archive, or a member whose checksum does not match.
using FalhaZip = FalhaEm<struct TipoZip, FalhaDoPacote>;

// A member stored with a compression method the ZIP reader cannot decompress.
using FalhaMetodoZip = FalhaEm<struct TipoMetodoZip, FalhaDoPacote>;

// A text that is not JSON (an empty text and a leading byte-order mark included).
using FalhaJson = FalhaEm<struct TipoJson, FalhaDaConsulta>;

// Bytes that are not valid UTF-8.
class FalhaDecodificacao : public Falha {
public:
    using Falha::Falha;
};

}
