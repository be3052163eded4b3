#pragma once

#include <filesystem>

namespace velmoria::plataforma {

// The form under which the file system tells names apart: two paths with the same
// key name one entry. The path unchanged where names are compared exactly (Linux);
// upper-cased with the system's own table where letter case is ignored (Windows).
std::filesystem::path::string_type chave_de_nome(const std::filesystem::path& caminho);

}
