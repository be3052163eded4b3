#include "update/resumo.h"

#include "platform/falhas.h"
#include "platform/sha256.h"
#include "platform/utf8.h"

#include <cstddef>
#include <fstream>
#include <span>
#include <vector>

namespace velmoria {

std::string _sha256(const std::filesystem::path& caminho)
{
    constexpr std::size_t TAMANHO_LEITURA = 1048576;
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo)
        throw FalhaArquivo("nao foi possivel abrir " + texto_utf8(caminho));
    plataforma::Sha256 soma;
    std::vector<char> bloco(TAMANHO_LEITURA);
    while (arquivo.read(bloco.data(), static_cast<std::streamsize>(bloco.size())) || arquivo.gcount() > 0) {
        const auto lidos = static_cast<std::size_t>(arquivo.gcount());
        soma.atualizar(std::as_bytes(std::span(bloco.data(), lidos)));
    }
    if (arquivo.bad())
        throw FalhaArquivo("nao foi possivel ler " + texto_utf8(caminho));

    static constexpr char digitos[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (const unsigned char byte : soma.finalizar()) {
        hex += digitos[byte >> 4];
        hex += digitos[byte & 0xF];
    }
    return hex;
}

}
