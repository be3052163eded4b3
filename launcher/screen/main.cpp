#include "screen/main.h"

#include <cstdio>

namespace velmoria {

int main()
{
    std::puts("A tela do launcher ainda nao existe.");
    return 0;
}

}
