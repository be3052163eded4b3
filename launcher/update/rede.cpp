#include "rede.h"

namespace velmoria {

std::chrono::milliseconds PRAZO_MANIFESTO { std::chrono::seconds(20) };
std::chrono::milliseconds PRAZO_PACOTE { std::chrono::seconds(60) };

}
