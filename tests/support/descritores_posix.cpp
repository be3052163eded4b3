#include "support/descritores.h"

#include <filesystem>
#include <iterator>

namespace velmoria::teste {

std::size_t descritores_abertos()
{
    namespace fs = std::filesystem;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

}
