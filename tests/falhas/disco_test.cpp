// A full file system, made for real: the launcher folder on a small tmpfs in a
// mount namespace of the test's own (entered at start, before any thread; a
// user namespace makes that possible without root where the system allows it).
// The disk fills during a package's download, during its extraction, or is
// full already when the record is rewritten; the run must end as defined, and
// once there is room again a clean run converges.
#include "campanha.h"

#include "support/construtor_zip.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace velmoria {
namespace {

namespace fs = std::filesystem;
using teste::Cenario;
using teste::Golpe;
using teste::Passo;

// Why no tmpfs can be mounted here; nullopt when it can.
std::optional<std::string> g_sem_montagem = "not set up";

// Whether the mounts holding this process's root (those of its device, seen
// from the first process, whose view reaches above a chroot) propagate
// nothing; nullopt when none of them does.
std::optional<std::string> raiz_que_nao_compartilha()
{
    struct stat raiz {};
    if (::stat("/", &raiz) != 0)
        return std::string("stat /: ") + std::strerror(errno);
    const std::string dispositivo = std::to_string(major(raiz.st_dev)) + ":" + std::to_string(minor(raiz.st_dev));
    std::ifstream tabela("/proc/1/mountinfo");
    if (!tabela)
        return std::string("in a chroot, and /proc/1/mountinfo cannot be read");
    bool achada = false;
    for (std::string linha; std::getline(tabela, linha);) {
        // id parent major:minor root mount-point options [optional fields] - type source options
        std::istringstream campos(linha);
        std::string id, pai, numeros;
        campos >> id >> pai >> numeros;
        if (numeros != dispositivo)
            continue;
        achada = true;
        const auto fim = linha.find(" - ");
        if (linha.substr(0, fim).find(" shared:") != std::string::npos)
            return "in a chroot on a shared mount (" + linha.substr(0, fim) + "): a mount here would reach the system's";
    }
    if (!achada)
        return "in a chroot whose mount (device " + dispositivo + ") the first process does not show";
    return std::nullopt;
}

std::optional<std::string> espaco_de_montagem_proprio()
{
    const auto falha = [](const std::string& o_que) { return o_que + ": " + std::strerror(errno); };
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return falha("unshare(CLONE_NEWNS)");
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return falha("not root, and no unprivileged user namespace (unshare(CLONE_NEWUSER))");
        const auto escrever = [](const char* arquivo, const std::string& texto) {
            std::ofstream f(arquivo);
            f << texto;
            return static_cast<bool>(f.flush());
        };
        if (!escrever("/proc/self/setgroups", "deny") || !escrever("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
            || !escrever("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return falha("user namespace maps");
    }
    // Nothing mounted here may reach the system's own mount table.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return std::nullopt;
    if (errno != EINVAL)
        return falha("mount --make-rprivate /");
    // In a chroot "/" is no mount point of its own, so it cannot be made
    // private; mounts made under it stay here when the mount that holds it
    // shares with no one.
    return raiz_que_nao_compartilha();
}

struct Caso {
    Passo passo;
    std::size_t pacote;
    Cenario cenario;
};

void PrintTo(const Caso& c, std::ostream* saida)
{
    *saida << teste::nome_do_passo(c.passo) << "_" << teste::lancamento_novo()[c.pacote].nome
           << (c.cenario == Cenario::com_jogo ? "_com_jogo" : "_sem_jogo");
}

std::vector<Caso> casos()
{
    std::vector<Caso> todos;
    for (const auto cenario : { Cenario::sem_jogo, Cenario::com_jogo }) {
        for (const auto passo : { Passo::download, Passo::extracao })
            for (std::size_t k = 0; k < 3; ++k)
                todos.push_back({ passo, k, cenario });
        // Full from the start: the first package's record rewrite meets it.
        todos.push_back({ Passo::registro, 0, cenario });
    }
    return todos;
}

class DiscoCheio : public teste::Campanha, public testing::WithParamInterface<Caso> {
protected:
    void SetUp() override
    {
        if (g_sem_montagem)
            GTEST_SKIP() << "no tmpfs can be mounted here: " << *g_sem_montagem;
        Campanha::SetUp();
    }
    void TearDown() override
    {
        for (auto it = m_montados.rbegin(); it != m_montados.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
        Campanha::TearDown();
    }

    void montar(const fs::path& pasta, const std::string& tamanho)
    {
        fs::create_directories(pasta);
        const std::string opcoes = "size=" + tamanho + ",mode=0755";
        ASSERT_EQ(::mount("tmpfs", pasta.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opcoes.c_str()), 0) << std::strerror(errno);
        m_montados.push_back(pasta);
    }
    void remontar(const fs::path& pasta, const std::string& tamanho)
    {
        const std::string opcoes = "size=" + tamanho;
        ASSERT_EQ(::mount("tmpfs", pasta.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, opcoes.c_str()), 0) << std::strerror(errno);
    }

    // Puts one more member into the new release's package, second in the archive,
    // so the members before it are extracted first.
    void acrescentar(std::size_t pacote, teste::Membro membro)
    {
        auto& membros = novo[pacote].membros;
        membros.insert(membros.begin() + 1, std::move(membro));
        novo[pacote].zip = teste::zip_de(membros);
    }

private:
    std::vector<fs::path> m_montados;
};

TEST_P(DiscoCheio, TerminaComoDefinidoEConvergeQuandoHaEspaco)
{
    const auto& caso = GetParam();
    Golpe golpe;
    golpe.passo = caso.passo;
    golpe.pacote = caso.pacote;
    const std::size_t k = caso.pacote;
    const std::string membro_grande = novo[k].nome + "/grande.bin";

    if (caso.passo == Passo::registro) {
        // The launcher folder alone is small; the install folder has room of its own.
        montar(base, "64k");
        montar(instalacao, "64m");
    } else {
        // 512 KiB hold every package but the struck one: its archive is larger
        // (download), or what it extracts to is (2 MiB of zeros in a small archive).
        montar(base, "512k");
        acrescentar(k, { membro_grande, caso.passo == Passo::download ? teste::bytes_aleatorios(1 << 20, 11) : std::string(2 << 20, '\0') });
    }
    ASSERT_FALSE(HasFatalFailure());
    preparar(caso.cenario);
    ASSERT_FALSE(HasFatalFailure());
    const auto antes = fotografar();

    const auto enchimento = base / "enchimento";
    if (caso.passo == Passo::registro) {
        std::ofstream encher(enchimento, std::ios::binary);
        const std::string bloco(4096, 'x');
        while (encher.write(bloco.data(), bloco.size()) && encher.flush()) {
        }
        golpe.na_base = { "enchimento" };
    }
    publicar(novo, "2.0");

    const auto fim = rodar();
    conferir_golpe(fim, caso.cenario, golpe, antes);

    if (caso.passo == Passo::registro)
        fs::remove(enchimento);
    else
        remontar(base, "64m");
    ASSERT_FALSE(HasFatalFailure());
    conferir_convergencia(caso.cenario, golpe, antes);
}

INSTANTIATE_TEST_SUITE_P(Falhas, DiscoCheio, testing::ValuesIn(casos()), [](const testing::TestParamInfo<Caso>& dados) {
    std::ostringstream nome;
    PrintTo(dados.param, &nome);
    return nome.str();
});

}
}

int main(int argc, char** argv)
{
    // Before gtest or any server starts a thread: a user namespace takes only a
    // process of one thread.
    velmoria::g_sem_montagem = velmoria::espaco_de_montagem_proprio();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
