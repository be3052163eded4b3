#include "mensagem_sistema.h"

#include <gtest/gtest.h>

namespace velmoria::plataforma {
namespace {

TEST(MensagemDoSistema, InsercoesPreenchidasOuRetiradasNumaLinha)
{
    struct Caso {
        const char* modelo;
        std::vector<std::string> insercoes;
        const char* linha;
    };
    const Caso casos[] = {
        { "Bad EXE format for %1.\r\n", { "Velmoria.exe" }, "Bad EXE format for Velmoria.exe" },
        { "Bad EXE format for %1.\r\n", {}, "Bad EXE format for" },
        { "%1 is not a valid Win32 application.\r\n", {}, "is not a valid Win32 application" },
        { "%1 is not a valid Win32 application.\r\n", { "a b.exe" }, "a b.exe is not a valid Win32 application" },
        { "The file %1 and %2, which were open, %3.", { "x" }, "The file x and, which were open" },
        { "%2 before %1!s!.", { "um", "dois" }, "dois before um" },
        { "Insert %12 of many.", {}, "Insert of many" },
        { "100%% done%0 and nothing after", {}, "100% done" },
        { "One line%nand another%r%tindented.", {}, "One line and another indented" },
        { "Two\r\n   lines.\r\n", {}, "Two lines" },
        { "Stops at %. and %! here.", {}, "Stops at . and ! here" },
        { "A percent at the end %", {}, "A percent at the end %" },
        { "The operation completed successfully.\r\n", {}, "The operation completed successfully" },
        { "", {}, "" },
        { "\r\n", {}, "" },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.modelo);
        EXPECT_EQ(linha_de_mensagem(caso.modelo, caso.insercoes), caso.linha);
    }
}

}
}
