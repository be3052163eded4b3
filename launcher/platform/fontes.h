#pragma once

#include <filesystem>
#include <string>

namespace velmoria::plataforma {

// The file of an installed font of that family and weight, or of the system's
// default font when the family is not installed. Throws FalhaArquivo only when
// no font file can be found at all.
std::filesystem::path localizar_fonte(const std::string& familia, bool negrito);

}
