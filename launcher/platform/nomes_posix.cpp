#include "nomes.h"

namespace velmoria::plataforma {

std::filesystem::path::string_type chave_de_nome(const std::filesystem::path& caminho) { return caminho.native(); }

}
