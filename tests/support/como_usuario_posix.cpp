#include "support/como_usuario.h"

#include "support/pasta_temporaria.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace velmoria::teste {
namespace {

    namespace fs = std::filesystem;

    // Writing and searching any file and folder whatever their permissions.
    constexpr unsigned SOBREPOR_PERMISSOES = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

    // The capability sets of this thread (pid 0), read or written whole.
    bool capacidades(bool gravar, __user_cap_data_struct (&dados)[2])
    {
        __user_cap_header_struct cabecalho { _LINUX_CAPABILITY_VERSION_3, 0 };
        return ::syscall(gravar ? SYS_capset : SYS_capget, &cabecalho, dados) == 0;
    }

}

ComoUsuario::ComoUsuario()
{
    __user_cap_data_struct dados[2] {};
    if (!capacidades(false, dados)) {
        m_sem_efeito = std::string("capget: ") + std::strerror(errno);
        return;
    }
    const unsigned antes = dados[0].effective;
    dados[0].effective &= ~SOBREPOR_PERMISSOES;
    if (!capacidades(true, dados)) {
        m_sem_efeito = std::string("capset: ") + std::strerror(errno);
        return;
    }
    m_efetivas = antes;

    PastaTemporaria pasta;
    const auto trancada = pasta / "trancada";
    fs::create_directory(trancada);
    fs::permissions(trancada, fs::perms::owner_read | fs::perms::owner_exec);
    if (std::ofstream(trancada / "escrito"))
        m_sem_efeito = "a folder without write permission still takes new files here";
    fs::permissions(trancada, fs::perms::owner_all);
}

ComoUsuario::~ComoUsuario()
{
    __user_cap_data_struct dados[2] {};
    if (m_efetivas && capacidades(false, dados)) {
        dados[0].effective = *m_efetivas;
        capacidades(true, dados);
    }
}

}
