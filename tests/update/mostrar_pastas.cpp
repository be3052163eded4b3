// Prints the three folders as the launcher would work them out, one per line.
#include "update/pastas.h"

#include <cstdio>

int main()
{
    std::printf("%s\n%s\n%s\n", velmoria::pasta_base().c_str(), velmoria::pasta_assets().c_str(),
        velmoria::pasta_instalacao().c_str());
    return 0;
}
