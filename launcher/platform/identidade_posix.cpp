#include "platform/identidade.h"

namespace velmoria::plataforma {

// Neither an application user-model identifier nor a library search path that
// holds the current folder exists here.
void definir_id_modelo_aplicacao(const std::string&) { }

void remover_pasta_atual_da_busca() { }

}
