#pragma once

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string_view>

// What the fuzzers share: a stop that libFuzzer records as a crash with its
// input, an independent reading of UTF-8, and a scratch folder per process.
namespace velmoria::fuzz {

// Reports a broken promise and aborts, so the input is kept as a crash.
[[noreturn]] inline void violacao(const char* o_que)
{
    std::fprintf(stderr, "promessa quebrada: %s\n", o_que);
    std::abort();
}

inline void exigir(bool condicao, const char* o_que)
{
    if (!condicao)
        violacao(o_que);
}

// Strict UTF-8 by the table of RFC 3629, written apart from the launcher's
// own check so the two can be compared.
bool utf8_por_tabela(std::string_view bytes);

// A folder of this process under VELMORIA_FUZZ_RASCUNHO when set, else under
// /dev/shm when there is one (no disk traffic per input), else under the
// system's temporary folder. Made once, removed at a normal exit.
const std::filesystem::path& pasta_de_rascunho();

}
