#pragma once

#include <cstddef>

namespace velmoria::teste {

// How many files, sockets and other handles the process holds open now: a call
// that closes all it opens leaves this count as it found it.
std::size_t descritores_abertos();

}
