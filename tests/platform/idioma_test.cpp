#include "platform/idioma.h"
#include "textos.h"

#include <gtest/gtest.h>

#include <set>

namespace velmoria {
namespace {

std::string idioma_do_identificador(std::uint16_t id)
{
    return idioma_de_locale(plataforma::nome_locale_de_langid(id));
}

TEST(TabelaDeIdentificadores, SoOsIdentificadoresListadosDaoInglesOuEspanhol)
{
    const std::set<std::uint16_t> ingles = { 0x0409, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809, 0x1C09, 0x2009, 0x2409,
        0x2809, 0x2C09, 0x3009, 0x3409, 0x4009, 0x4409, 0x4809 };
    const std::set<std::uint16_t> espanhol = { 0x040A, 0x080A, 0x0C0A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A,
        0x280A, 0x2C0A, 0x300A, 0x340A, 0x380A, 0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A, 0x540A };
    ASSERT_EQ(ingles.size(), 16u);
    ASSERT_EQ(espanhol.size(), 21u);
    for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
        const auto esperado = ingles.count(id) ? "en" : espanhol.count(id) ? "es" : "pt";
        ASSERT_EQ(idioma_do_identificador(static_cast<std::uint16_t>(id)), esperado) << std::hex << id;
    }
}

TEST(TabelaDeIdentificadores, VizinhosConhecidos)
{
    EXPECT_EQ(plataforma::nome_locale_de_langid(0x0416), "pt_BR");
    EXPECT_EQ(plataforma::nome_locale_de_langid(0x0816), "pt_PT");
    EXPECT_EQ(plataforma::nome_locale_de_langid(0x0407), "de_DE");
    EXPECT_EQ(plataforma::nome_locale_de_langid(0x580A), "");
    EXPECT_EQ(plataforma::nome_locale_de_langid(0x0009), "");
}

TEST(LocalePosix, ReduzidoAoNome)
{
    EXPECT_EQ(plataforma::nome_locale_de_posix("en_US.UTF-8"), "en_US");
    EXPECT_EQ(plataforma::nome_locale_de_posix("de_DE@euro"), "de_DE");
    EXPECT_EQ(plataforma::nome_locale_de_posix("es"), "es");
    EXPECT_EQ(plataforma::nome_locale_de_posix("C.UTF-8"), "C");
}

}
}
