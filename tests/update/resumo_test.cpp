#include "update/resumo.h"

#include "platform/falhas.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>

namespace velmoria {
namespace {

std::string blocos(std::size_t tamanho)
{
    std::string bytes(tamanho, '\0');
    for (std::size_t i = 0; i < tamanho; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

TEST(Sha256DeArquivo, HexadecimalMinusculoNasFronteirasDoBloco)
{
    struct Caso {
        const char* nome;
        std::string conteudo;
        const char* esperado;
    };
    const Caso casos[] = {
        { "vazio", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "um bloco", blocos(1048576), "631b84027d6b9e52b539c4e8373622d23032dfadc64d60af87339c9037e4f769" },
        { "um bloco e um byte", blocos(1048576) + '\x07', "2dc4f5f52a20b62787dc5a210c6169080ba6f1922d2ab0a1cf08de361b1b087c" },
    };
    teste::PastaTemporaria pasta;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        teste::escrever_arquivo(pasta / "arquivo.zip", caso.conteudo);
        EXPECT_EQ(_sha256(pasta / "arquivo.zip"), caso.esperado);
    }
}

TEST(Sha256DeArquivo, ArquivoQueNaoPodeSerLidoEFalhaDeArquivo)
{
    teste::PastaTemporaria pasta;
    EXPECT_THROW(_sha256(pasta / "nao existe.zip"), FalhaArquivo);
    EXPECT_THROW(_sha256(pasta.caminho()), FalhaArquivo);
}

}
}
