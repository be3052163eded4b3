#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::plataforma {

// The file of an installed font of that family and weight, or of the system's
// default font when the family is not installed. Throws FalhaArquivo only when
// no font file can be found at all.
std::filesystem::path localizar_fonte(const std::string& familia, bool negrito);

// The faces that a value name of the Windows font registry stands for:
// "Segoe UI Bold (TrueType)" gives "Segoe UI Bold", a collection's
// "Cambria & Cambria Math (TrueType)" both of its faces, and a bitmap font
// (no "(TrueType)" or "(OpenType)") none. Portable; used by the Windows side.
std::vector<std::string> faces_de_entrada_fonte(std::string_view nome);

}
