// The manifest over HTTPS with a CA of the tests' own: POSIX only, where the
// test servers speak TLS; the Windows client's HTTPS is tested in tests/windows.
#include "update/manifesto.h"

#include "configuracao.h"
#include "platform/falhas.h"
#include "support/servidor_http.h"

#include <gtest/gtest.h>

namespace velmoria {
namespace {

using namespace std::chrono_literals;

TEST(ConsultaDoManifestoHttps, ConfiaSoNaCaQueOSistemaConfia)
{
    Configuracao configuracao { "", 1500ms };
    teste::CertificadosTeste certificados;
    teste::ServidorHttp servidor(certificados);
    servidor.corpo("/manifest.json", R"({"versao": 3})");
    configuracao.manifesto_url = servidor.url_localhost("/manifest.json");
    EXPECT_THROW(_consultar_manifesto(configuracao), FalhaRede);
    teste::ConfiarNaCa confiar(certificados);
    EXPECT_EQ(_consultar_manifesto(configuracao).dump(), R"({"versao":3})");
}

}
}
