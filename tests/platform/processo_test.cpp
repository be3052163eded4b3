#include "platform/processo.h"

#include <gtest/gtest.h>

namespace velmoria::plataforma {
namespace {

TEST(LinhaDeComando, ArgumentoCitadoSoQuandoPreciso)
{
    struct Caso {
        const char* argumento;
        const char* citado;
    };
    const Caso casos[] = {
        { R"(C:\Jogos\Velmoria\Velmoria.exe)", R"(C:\Jogos\Velmoria\Velmoria.exe)" },
        { R"(C:\Meus Jogos\Velmoria\Velmoria.exe)", R"("C:\Meus Jogos\Velmoria\Velmoria.exe")" },
        { "C:\\a\tb\\x.exe", "\"C:\\a\tb\\x.exe\"" },
        { R"(C:\pasta com espaco\)", R"("C:\pasta com espaco\\")" },
        { R"(a"b)", R"("a\"b")" },
        { R"(a\"b)", R"("a\\\"b")" },
        { "", R"("")" },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.argumento);
        EXPECT_EQ(citar_argumento(caso.argumento), caso.citado);
    }
}

}
}
