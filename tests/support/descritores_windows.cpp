#include "support/descritores.h"

#include <windows.h>

namespace velmoria::teste {

std::size_t descritores_abertos()
{
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    return handles;
}

}
