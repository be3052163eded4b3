#include "platform/fontes.h"

#include <initializer_list>

namespace velmoria::plataforma {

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

}
