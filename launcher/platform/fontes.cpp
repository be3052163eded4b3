#include "fontes_registro.h"

#include "platform/falhas.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace velmoria::plataforma {

namespace {

std::string minusculas(std::string texto)
{
    for (auto& c : texto) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return texto;
}

}

std::vector<std::string> faces_de_entrada_fonte(std::string_view nome)
{
    std::vector<std::string> faces;
    std::string_view resto;
    for (std::string_view sufixo : { " (TrueType)", " (OpenType)" }) {
        if (nome.size() > sufixo.size() && nome.substr(nome.size() - sufixo.size()) == sufixo) {
            resto = nome.substr(0, nome.size() - sufixo.size());
            break;
        }
    }
    // A collection lists its faces joined by " & ".
    while (!resto.empty()) {
        const auto e = resto.find(" & ");
        const auto face = resto.substr(0, e);
        if (!face.empty())
            faces.emplace_back(face);
        if (e == std::string_view::npos)
            break;
        resto.remove_prefix(e + 3);
    }
    return faces;
}

std::filesystem::path escolher_fonte(const std::vector<EntradaFonte>& entradas, const std::string& familia,
    bool negrito, const std::string& familia_sistema)
{
    std::vector<std::pair<std::string, const std::filesystem::path*>> faces;
    faces.reserve(entradas.size());
    for (const auto& e : entradas)
        faces.emplace_back(minusculas(e.face), &e.arquivo);
    const auto procurar = [&](const std::string& face) -> const std::filesystem::path* {
        const auto procurada = minusculas(face);
        const auto it = std::find_if(faces.begin(), faces.end(), [&](const auto& f) { return f.first == procurada; });
        return it != faces.end() ? it->second : nullptr;
    };

    const std::string estilo = negrito ? " Bold" : "";
    if (const auto* arquivo = procurar(familia + estilo))
        return *arquivo;

    // The default: the system's interface font (Segoe UI from Windows Vista
    // on, Tahoma before it and under Wine), then the families every Windows has.
    for (const auto& padrao : { familia_sistema, std::string("Tahoma"), std::string("Arial"),
             std::string("Microsoft Sans Serif"), std::string("Verdana") }) {
        if (padrao.empty())
            continue;
        if (const auto* arquivo = procurar(padrao + estilo))
            return *arquivo;
        if (const auto* arquivo = procurar(padrao))
            return *arquivo;
    }

    // Last: the first scalable face by name, of the weight asked for and
    // upright when there is one (Wine without its own fonts lists only the
    // host's, such as DejaVu).
    const auto pontuacao = [&](const std::string& face) {
        const bool bold = face.find(" bold") != std::string::npos;
        const bool inclinada = face.find("italic") != std::string::npos || face.find("oblique") != std::string::npos;
        return (bold == negrito ? 0 : 2) + (inclinada ? 1 : 0);
    };
    const auto melhor = std::min_element(faces.begin(), faces.end(), [&](const auto& a, const auto& b) {
        return std::pair(pontuacao(a.first), a.first) < std::pair(pontuacao(b.first), b.first);
    });
    if (melhor == faces.end())
        throw FalhaArquivo("nenhuma fonte instalada para " + familia);
    return *melhor->second;
}

}
