#include "platform/utf8.h"

namespace velmoria {

std::filesystem::path caminho_utf8(std::string_view texto)
{
    return std::filesystem::path(std::u8string(texto.begin(), texto.end()));
}

std::string texto_utf8(const std::filesystem::path& caminho)
{
    const auto u8 = caminho.u8string();
    return std::string(u8.begin(), u8.end());
}

CaractereUtf8 caractere_utf8(std::string_view texto, std::size_t inicio)
{
    constexpr CaractereUtf8 invalido { 0xFFFD, 1, false };
    const auto c = static_cast<unsigned char>(texto[inicio]);
    if (c < 0x80)
        return { c, 1, true };
    std::size_t extra;
    char32_t ponto;
    // The second byte's range is what rules out overlong forms, surrogates and
    // code points above U+10FFFF.
    unsigned char min2 = 0x80, max2 = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1, ponto = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2, ponto = c & 0x0F;
        if (c == 0xE0)
            min2 = 0xA0;
        else if (c == 0xED)
            max2 = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3, ponto = c & 0x07;
        if (c == 0xF0)
            min2 = 0x90;
        else if (c == 0xF4)
            max2 = 0x8F;
    } else {
        return invalido;
    }
    if (texto.size() - inicio <= extra)
        return invalido;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto seguinte = static_cast<unsigned char>(texto[inicio + k]);
        if (seguinte < (k == 1 ? min2 : 0x80) || seguinte > (k == 1 ? max2 : 0xBF))
            return invalido;
        ponto = (ponto << 6) | (seguinte & 0x3F);
    }
    return { ponto, extra + 1, true };
}

bool utf8_valido(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        // ASCII runs are the common case of every document read.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const auto c = caractere_utf8(bytes, i);
        if (!c.valido)
            return false;
        i += c.bytes;
    }
    return true;
}

std::string cortar_utf8(std::string_view texto, std::size_t maximo)
{
    if (texto.size() <= maximo)
        return std::string(texto);
    constexpr std::string_view reticencias = "...";
    const std::size_t espaco = maximo > reticencias.size() ? maximo - reticencias.size() : 0;
    std::size_t fim = 0;
    while (fim < espaco) {
        const auto c = caractere_utf8(texto, fim);
        if (fim + c.bytes > espaco)
            break;
        fim += c.bytes;
    }
    return std::string(texto.substr(0, fim)) + std::string(reticencias);
}

}
