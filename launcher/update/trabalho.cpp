#include "update/trabalho.h"

#include "configuracao.h"
#include "platform/arquivos.h"
#include "platform/falhas.h"
#include "platform/listagem.h"
#include "platform/utf8.h"
#include "platform/zip.h"
#include "textos.h"
#include "baixar.h"
#include "update/falhas_trabalho.h"
#include "update/manifesto.h"
#include "update/pacotes.h"
#include "update/pastas.h"
#include "update/resumo.h"

#include <exception>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace velmoria {

namespace {

// Asked afresh at every decision: a failure of the test counts as no.
bool existe_jogo(const std::filesystem::path& jogo)
{
    std::error_code erro;
    return std::filesystem::is_regular_file(jogo, erro);
}

std::string descricao(const std::exception_ptr& falha)
{
    try {
        std::rethrow_exception(falha);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "falha desconhecida";
    }
}

// The failure's text as {e} shows it: one line of at most LIMITE_DETALHE
// characters, the rest cut off with "...". A failure may quote a whole hostile
// document, and the screen wraps and draws {e} in every frame.
constexpr std::size_t LIMITE_DETALHE = 300;

std::string detalhe(std::string_view texto)
{
    std::string linha;
    std::size_t caracteres = 0;
    for (const char c : texto) {
        const auto byte = static_cast<unsigned char>(c);
        // A byte that does not continue a UTF-8 sequence starts a character, so
        // the cut never splits one.
        if ((byte & 0xC0) != 0x80 && caracteres++ == LIMITE_DETALHE) {
            linha += "...";
            break;
        }
        linha += byte < 0x20 || byte == 0x7F ? ' ' : c;
    }
    return linha;
}

// The ends of a run; terminou is the last store of each.
class Fins {
public:
    Fins(EstadoLauncher& estado, const std::filesystem::path& jogo)
        : m_estado(estado)
        , m_jogo(jogo)
    {
    }

    void consulta(const std::string& e) const
    {
        if (existe_jogo(m_jogo)) {
            m_estado.mensagem.guardar(t("sem_conexao"));
            m_estado.progresso.guardar(-1.0);
        } else {
            m_estado.erro.guardar(t("erro_buscar", { { "e", detalhe(e) } }));
        }
        m_estado.terminou.guardar(true);
    }

    void pacote(const std::string& e) const
    {
        if (existe_jogo(m_jogo))
            m_estado.mensagem.guardar(t("falha_atualizar"));
        else
            m_estado.erro.guardar(t("erro_instalar", { { "e", detalhe(e) } }));
        m_estado.terminou.guardar(true);
    }

    void com_mensagem(std::string_view chave) const
    {
        m_estado.mensagem.guardar(t(chave));
        m_estado.progresso.guardar(1.0);
        m_estado.terminou.guardar(true);
    }

private:
    EstadoLauncher& m_estado;
    const std::filesystem::path& m_jogo;
};

void criar_pasta(const std::filesystem::path& pasta, bool com_pais)
{
    // The download folder is the run's own: a link in its place (a junction on
    // Windows) leads elsewhere, so the link itself goes and a real folder is made.
    if (!com_pais && plataforma::eh_link(pasta))
        plataforma::remover_arquivo(pasta);
    std::error_code erro;
    if (com_pais)
        std::filesystem::create_directories(pasta, erro);
    else
        std::filesystem::create_directory(pasta, erro);
    if (erro)
        throw FalhaArquivo(texto_utf8(pasta) + ": " + erro.message());
    if (!std::filesystem::is_directory(pasta, erro))
        throw FalhaArquivo(texto_utf8(pasta) + ": existe e nao e uma pasta");
}

// Empties and removes the download folder; the first entry that cannot be
// deleted as a file ends it silently, leaving the rest where it is. A link is
// deleted as the entry it is, never followed: one in the folder's own place
// goes alone, with nothing it leads to.
void limpar(const std::filesystem::path& tmp) noexcept
{
    try {
        if (plataforma::eh_link(tmp)) {
            plataforma::remover_arquivo(tmp);
            return;
        }
        std::error_code erro;
        for (const auto& nome : plataforma::nomes_na_pasta(tmp, erro)) {
            const auto entrada = tmp / nome;
            if (!plataforma::eh_link(entrada)) {
                const auto situacao = std::filesystem::symlink_status(entrada, erro);
                if (erro == std::errc::no_such_file_or_directory) {
                    erro.clear();
                    continue;
                }
                if (erro || std::filesystem::is_directory(situacao))
                    return;
            }
            plataforma::remover_arquivo(entrada);
        }
        if (!erro)
            std::filesystem::remove(tmp, erro);
    } catch (...) {
        // A file-system failure (or no memory for a path): the clean-up ends here.
    }
}

struct Pacote {
    EstadoLauncher& estado;
    const Configuracao& configuracao;
    const std::filesystem::path& base;
    const std::filesystem::path& destino_jogo;
    const std::filesystem::path& tmp;
    Json& instalado;

    void instalar(const std::string& nome, const Json& info) const
    {
        const auto url = _url_do_pacote(info);
        if (!url)
            throw FalhaPacote("pacote " + _arquivo_citado(info) + " sem URL no manifesto");
        estado.progresso.guardar(0.0);
        const auto zip_local = tmp / _nome_local(info);
        _baixar_para(*url, zip_local, estado, configuracao.prazo_pacote);
        const Json& sha256 = info.at("sha256");
        if (Json(_sha256(zip_local)) != sha256)
            throw FalhaPacote(_arquivo_citado(info) + " chegou corrompido");
        estado.progresso.guardar(-1.0);
        plataforma::extrair_zip(zip_local, destino_jogo, tmp);
        plataforma::remover_arquivo(zip_local);
        instalado[nome] = sha256;
        _gravar_estado(base, instalado, tmp);
    }
};

// The download folder is cleaned up however the package loop is left: before
// the pronto stores, after the handler's, and on the way out of a failure the
// handler does not catch.
class Limpeza {
public:
    explicit Limpeza(const std::filesystem::path& tmp)
        : m_tmp(tmp)
    {
    }
    Limpeza(const Limpeza&) = delete;
    Limpeza& operator=(const Limpeza&) = delete;
    ~Limpeza() { limpar(m_tmp); }

private:
    const std::filesystem::path& m_tmp;
};

// A record that is not UTF-8, or JSON that is not an object, counts as empty:
// every package is fetched and the record rewritten whole, so no such file
// traps the launcher at every start.
Json instalado_ou_vazio(const std::filesystem::path& base)
{
    Json instalado;
    try {
        instalado = _estado_instalado(base);
    } catch (const FalhaDecodificacao&) {
        return Json::object();
    }
    return instalado.is_object() ? instalado : Json::object();
}

struct Comparacao {
    std::string tag;
    Json instalado;
    Pendentes pendentes;
};

class Execucao {
public:
    explicit Execucao(EstadoLauncher& estado)
        : m_estado(estado)
        , m_fins(estado, m_jogo)
    {
    }

    // The whole run. A failure that neither handler catches leaves it for the
    // last guard.
    void executar(const std::filesystem::path& base, const Configuracao& configuracao)
    {
        const auto destino_jogo = base / caminho_utf8(PRODUTO);
        m_jogo = destino_jogo / caminho_utf8(NOME_EXE_JOGO);
        m_estado.caminho_jogo.guardar(m_jogo);
        if (auto comparacao = etapa_do_manifesto(base, configuracao))
            etapa_dos_pacotes(base, configuracao, destino_jogo, *comparacao);
    }

    // The last guard: nothing may leave the thread, and an end must still be
    // reported unless one already was. Up to the package stage the end is the
    // manifest handler's, from the folders on the package handler's: the screen
    // waits for terminou without limit.
    void ultimo_recurso(const std::exception_ptr& falha) noexcept
    {
        try {
            if (m_estado.terminou.ler())
                return;
            const auto e = descricao(falha);
            try {
                if (m_na_etapa_dos_pacotes)
                    m_fins.pacote(e);
                else
                    m_fins.consulta(e);
                return;
            } catch (...) {
                m_estado.erro.guardar(detalhe(e));
            }
        } catch (...) {
        }
        m_estado.terminou.guardar(true);
    }

private:
    // The query under the manifest handler, then the comparison; nothing when
    // the run has ended here.
    std::optional<Comparacao> etapa_do_manifesto(const std::filesystem::path& base, const Configuracao& configuracao)
    {
        Json manifesto;
        Comparacao comparacao;
        try {
            manifesto = _consultar_manifesto(configuracao);
            comparacao.tag = _tag(manifesto);
        } catch (const FalhaDaConsulta& e) {
            m_fins.consulta(e.what());
            return std::nullopt;
        }
        comparacao.instalado = instalado_ou_vazio(base);
        comparacao.pendentes = _pendentes(_pacotes(manifesto), comparacao.instalado);
        if (comparacao.pendentes.empty() && existe_jogo(m_jogo)) {
            m_fins.com_mensagem("tudo_atualizado");
            return std::nullopt;
        }
        return comparacao;
    }

    void etapa_dos_pacotes(const std::filesystem::path& base, const Configuracao& configuracao,
        const std::filesystem::path& destino_jogo, Comparacao& comparacao)
    {
        m_estado.mensagem.guardar(
            existe_jogo(m_jogo) ? t("atualizando_para", { { "tag", comparacao.tag } }) : t("instalando"));
        m_na_etapa_dos_pacotes = true;
        const auto tmp = destino_jogo / caminho_utf8("_baixando");
        {
            const Limpeza limpeza(tmp);
            criar_pasta(destino_jogo, true);
            criar_pasta(tmp, false);
            const Pacote pacote { m_estado, configuracao, base, destino_jogo, tmp, comparacao.instalado };
            try {
                for (const auto& [nome, info] : comparacao.pendentes)
                    pacote.instalar(nome, info);
            } catch (const FalhaDoPacote& e) {
                m_fins.pacote(e.what());
                return;
            }
        }
        m_fins.com_mensagem("pronto");
    }

    EstadoLauncher& m_estado;
    std::filesystem::path m_jogo;
    const Fins m_fins;
    bool m_na_etapa_dos_pacotes = false;
};

template<typename Ajustes>
void guardado(EstadoLauncher& estado, const Ajustes& ajustes) noexcept
{
    Execucao execucao(estado);
    try {
        const auto [base, configuracao] = ajustes();
        execucao.executar(base, configuracao);
    } catch (...) {
        execucao.ultimo_recurso(std::current_exception());
    }
}

}

void _trabalho(EstadoLauncher& estado, const std::filesystem::path& base, const Configuracao& configuracao)
{
    guardado(estado, [&] { return std::pair { base, configuracao }; });
}

void trabalho(EstadoLauncher& estado)
{
    guardado(estado, [] { return std::pair { pasta_base(), configuracao_fixada() }; });
}

}
