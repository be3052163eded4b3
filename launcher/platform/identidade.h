#pragma once

#include <string>

namespace velmoria::plataforma {

// Sets the explicit application user-model identifier where the shell offers it;
// does nothing elsewhere. The result is not examined.
void definir_id_modelo_aplicacao(const std::string& identificador);

// Takes the current folder out of the library search path where the loader has one.
void remover_pasta_atual_da_busca();

}
