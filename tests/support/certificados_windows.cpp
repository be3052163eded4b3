#include "support/servidor_http.h"

#include "support/servidor_tls.h"

#include <httplib.h>

#include <cstdlib>
#include <stdexcept>

// The Windows build of the test servers is plain HTTP only: making and serving
// certificates needs OpenSSL, which the cross-build does not have. HTTPS under
// WinHTTP is tested in tests/windows against servers of the host.
namespace velmoria::teste {

void isolar_de_proxy()
{
    for (const char* nome : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::_putenv_s(nome, "");
    ::_putenv_s("no_proxy", "127.0.0.1,localhost");
    ::_putenv_s("NO_PROXY", "127.0.0.1,localhost");
}

namespace {
    [[noreturn]] void sem_tls()
    {
        throw std::runtime_error("servidores de teste HTTPS: sem OpenSSL nesta construcao");
    }
}

CertificadosTeste::CertificadosTeste(const std::string&)
{
    sem_tls();
}

CertificadosTeste::~CertificadosTeste() = default;

ConfiarNaCa::ConfiarNaCa(const CertificadosTeste&)
{
    sem_tls();
}

ConfiarNaCa::~ConfiarNaCa() = default;

std::unique_ptr<httplib::Server> criar_servidor_tls(const CertificadosTeste&)
{
    sem_tls();
}

}
