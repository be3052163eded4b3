#include "mensagem_sistema.h"

namespace velmoria::plataforma {

namespace {

bool digito(char c) { return c >= '0' && c <= '9'; }

bool branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool pontuacao(char c) { return c == '.' || c == ',' || c == ';' || c == ':' || c == ')' || c == '!' || c == '?'; }

}

std::string linha_de_mensagem(std::string_view modelo, const std::vector<std::string>& insercoes)
{
    std::string linha;
    std::size_t i = 0;
    while (i < modelo.size()) {
        const char c = modelo[i];
        if (c != '%' || i + 1 == modelo.size()) {
            linha += branco(c) ? ' ' : c;
            ++i;
            continue;
        }
        const char d = modelo[i + 1];
        if (d == '0')
            break;
        if (d == 'n' || d == 'r' || d == 't') {
            linha += ' ';
            i += 2;
            continue;
        }
        if (!digito(d)) {
            linha += d;
            i += 2;
            continue;
        }
        std::size_t numero = static_cast<std::size_t>(d - '0');
        i += 2;
        if (i < modelo.size() && digito(modelo[i]))
            numero = numero * 10 + static_cast<std::size_t>(modelo[i++] - '0');
        if (i < modelo.size() && modelo[i] == '!') {
            const auto fim = modelo.find('!', i + 1);
            if (fim != std::string_view::npos)
                i = fim + 1;
        }
        if (numero <= insercoes.size()) {
            linha += insercoes[numero - 1];
        } else if (!linha.empty() && linha.back() == ' ' && (i == modelo.size() || pontuacao(modelo[i]))) {
            // "for %1." and "file %1, which" lose the blank with the insert.
            linha.pop_back();
        }
    }
    // Blanks run together where a line break met an indent or an insert went.
    std::string resultado;
    for (const char c : linha) {
        if (c == ' ' && (resultado.empty() || resultado.back() == ' '))
            continue;
        resultado += c;
    }
    // What ends the line is the code after it: no full stop, and nothing an insert dropped there left dangling.
    while (!resultado.empty() && std::string_view(" .,;:").find(resultado.back()) != std::string_view::npos)
        resultado.pop_back();
    return resultado;
}

}
