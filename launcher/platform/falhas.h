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

// No route, name not resolved, refused or reset connection, TLS or certificate
// failure, proxy failure, a wait for data longer than the time-out.
class FalhaRede : public Falha {
public:
    using Falha::Falha;
};

// A final status outside 200..299, or more redirections than allowed.
class FalhaStatusHttp : public Falha {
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
class FalhaArquivo : public Falha {
public:
    using Falha::Falha;
};

// Not a ZIP archive, or a member whose checksum does not match.
class FalhaZip : public Falha {
public:
    using Falha::Falha;
};

// A member stored with a compression method the ZIP reader cannot decompress.
class FalhaMetodoZip : public Falha {
public:
    using Falha::Falha;
};

// A text that is not JSON (an empty text and a leading byte-order mark included).
class FalhaJson : public Falha {
public:
    using Falha::Falha;
};

// Bytes that are not valid UTF-8.
class FalhaDecodificacao : public Falha {
public:
    using Falha::Falha;
};

}
