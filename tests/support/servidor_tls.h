#pragma once

#include <memory>

namespace httplib {
class Server;
}

namespace velmoria::teste {

class CertificadosTeste;

// An HTTPS server with the certificate of certificados; one source per
// operating system, like the certificates themselves.
std::unique_ptr<httplib::Server> criar_servidor_tls(const CertificadosTeste& certificados);

}
