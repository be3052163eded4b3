#include "platform/processo.h"

namespace velmoria::plataforma {

std::string citar_argumento(const std::string& argumento)
{
    if (!argumento.empty() && argumento.find_first_of(" \t\"") == std::string::npos)
        return argumento;
    std::string resultado = "\"";
    std::size_t barras = 0;
    for (char c : argumento) {
        if (c == '\\') {
            ++barras;
            continue;
        }
        // Backslashes count double only before a quote.
        resultado.append(c == '"' ? barras * 2 + 1 : barras, '\\');
        barras = 0;
        resultado += c;
    }
    resultado.append(barras * 2, '\\');
    resultado += '"';
    return resultado;
}

}
