#pragma once

// The font choice of a system that lists its fonts by face name (the Windows
// font registry): portable, so that Linux tests it; the Windows side only
// reads the entries.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::plataforma {

// The faces that a value name of the Windows font registry stands for:
// "Segoe UI Bold (TrueType)" gives "Segoe UI Bold", a collection's
// "Cambria & Cambria Math (TrueType)" both of its faces, and a bitmap font
// (no "(TrueType)" or "(OpenType)") none.
std::vector<std::string> faces_de_entrada_fonte(std::string_view nome);

struct EntradaFonte {
    std::string face; // as the registry names it, in any case
    std::filesystem::path arquivo;
};

// The file for the family and weight among the entries, in the order given
// (the first of a repeated face wins): the family itself; else the system's
// interface font (familia_sistema, when known), then the families every
// Windows has, each in the weight asked for and else in any; else the first
// face by name of the weight asked for, upright when there is one. Faces
// compare without regard to ASCII case. Throws FalhaArquivo when there is no entry.
std::filesystem::path escolher_fonte(const std::vector<EntradaFonte>& entradas, const std::string& familia,
    bool negrito, const std::string& familia_sistema);

}
