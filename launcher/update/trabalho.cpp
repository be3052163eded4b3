#include "update/trabalho.h"

#include "configuracao.h"
#include "platform/falhas.h"
#include "platform/utf8.h"
#include "platform/zip.h"
#include "textos.h"
#include "update/baixar.h"
#include "update/falhas_trabalho.h"
#include "update/manifesto.h"
#include "update/pacotes.h"
#include "update/pastas.h"
#include "update/resumo.h"

#include <exception>
#include <system_error>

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

bool capturada_na_consulta(const Falha& e)
{
    return dynamic_cast<const FalhaRede*>(&e) || dynamic_cast<const FalhaStatusHttp*>(&e)
        || dynamic_cast<const FalhaArquivo*>(&e) || dynamic_cast<const FalhaJson*>(&e);
}

bool capturada_nos_pacotes(const Falha& e)
{
    return dynamic_cast<const FalhaRede*>(&e) || dynamic_cast<const FalhaStatusHttp*>(&e)
        || dynamic_cast<const FalhaArquivo*>(&e) || dynamic_cast<const FalhaZip*>(&e)
        || dynamic_cast<const FalhaMetodoZip*>(&e) || dynamic_cast<const FalhaPacote*>(&e);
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
            m_estado.erro.guardar(t("erro_buscar", { { "e", e } }));
        }
        m_estado.terminou.guardar(true);
    }

    void pacote(const std::string& e) const
    {
        if (existe_jogo(m_jogo))
            m_estado.mensagem.guardar(t("falha_atualizar"));
        else
            m_estado.erro.guardar(t("erro_instalar", { { "e", e } }));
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
// deleted as a file ends it silently, leaving the rest where it is.
void limpar(const std::filesystem::path& tmp) noexcept
{
    std::error_code erro;
    std::filesystem::directory_iterator it(tmp, erro);
    for (const std::filesystem::directory_iterator fim; !erro && it != fim; it.increment(erro)) {
        const auto situacao = it->symlink_status(erro);
        if (erro == std::errc::no_such_file_or_directory) {
            erro.clear();
            continue;
        }
        if (erro || std::filesystem::is_directory(situacao))
            return;
        std::filesystem::remove(it->path(), erro);
    }
    if (!erro)
        std::filesystem::remove(tmp, erro);
}

struct Pacote {
    EstadoLauncher& estado;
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
        _baixar_para(*url, zip_local, estado);
        const Json& sha256 = info.at("sha256");
        if (Json(_sha256(zip_local)) != sha256)
            throw FalhaPacote(_arquivo_citado(info) + " chegou corrompido");
        estado.progresso.guardar(-1.0);
        plataforma::extrair_zip(zip_local, destino_jogo, tmp);
        std::error_code erro;
        std::filesystem::remove(zip_local, erro);
        if (erro)
            throw FalhaArquivo(texto_utf8(zip_local) + ": " + erro.message());
        instalado[nome] = sha256;
        _gravar_estado(base, instalado);
    }
};

// The last guard of the thread: nothing may leave it, and an end must still be
// reported unless one already was.
void ultimo_recurso(EstadoLauncher& estado, const std::exception_ptr& falha) noexcept
{
    try {
        if (estado.terminou.ler())
            return;
        const auto e = descricao(falha);
        try {
            estado.erro.guardar(t("erro_buscar", { { "e", e } }));
        } catch (...) {
            estado.erro.guardar(e);
        }
    } catch (...) {
    }
    estado.terminou.guardar(true);
}

void executar(EstadoLauncher& estado, const std::filesystem::path& base)
{
    const auto destino_jogo = base / caminho_utf8(PRODUTO);
    const auto jogo = destino_jogo / caminho_utf8(NOME_EXE_JOGO);
    estado.caminho_jogo.guardar(jogo);
    const Fins fins(estado, jogo);

    Json instalado;
    Pendentes pendentes;
    // Up to the package stage, a failure the manifest handler does not catch
    // (a body that is not UTF-8, a record of the wrong shape...) still ends the
    // run as that handler would: the screen waits for terminou without limit.
    try {
        Json manifesto;
        std::string tag;
        try {
            manifesto = _consultar_manifesto();
            tag = _tag(manifesto);
        } catch (const Falha& e) {
            if (!capturada_na_consulta(e))
                throw;
            fins.consulta(e.what());
            return;
        }
        instalado = _estado_instalado(base);
        pendentes = _pendentes(_pacotes(manifesto), instalado);

        if (pendentes.empty() && existe_jogo(jogo)) {
            fins.com_mensagem("tudo_atualizado");
            return;
        }
        estado.mensagem.guardar(existe_jogo(jogo) ? t("atualizando_para", { { "tag", tag } }) : t("instalando"));
    } catch (...) {
        fins.consulta(descricao(std::current_exception()));
        return;
    }

    const auto tmp = destino_jogo / caminho_utf8("_baixando");
    // From the folders on, an uncaught failure ends the run as the package
    // handler would, once the download folder has been cleaned up.
    try {
        criar_pasta(destino_jogo, true);
        criar_pasta(tmp, false);
        const Pacote pacote { estado, base, destino_jogo, tmp, instalado };
        try {
            for (const auto& [nome, info] : pendentes)
                pacote.instalar(nome, info);
        } catch (const Falha& e) {
            if (!capturada_nos_pacotes(e))
                throw;
            fins.pacote(e.what());
            limpar(tmp);
            return;
        }
    } catch (...) {
        limpar(tmp);
        fins.pacote(descricao(std::current_exception()));
        return;
    }
    limpar(tmp);
    fins.com_mensagem("pronto");
}

}

void _trabalho(EstadoLauncher& estado, const std::filesystem::path& base)
{
    try {
        executar(estado, base);
    } catch (...) {
        ultimo_recurso(estado, std::current_exception());
    }
}

void trabalho(EstadoLauncher& estado)
{
    std::filesystem::path base;
    try {
        base = pasta_base();
    } catch (...) {
        ultimo_recurso(estado, std::current_exception());
        return;
    }
    _trabalho(estado, base);
}

}
