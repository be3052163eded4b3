// The fault matrix: every step of a run, every fault that can strike it, with
// the game installed and without. Each case checks the run's end, the record's
// exact bytes, the install folder, _baixando and that nothing lands outside the
// install folder; then a clean run must converge to the exact expected record
// and tree.
#include "campanha.h"
#include "vigia.h"

#include "configuracao.h"
#include "platform/arquivos.h"

#include "support/como_usuario.h"
#include "support/construtor_zip.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace velmoria {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::Cenario;
using teste::Golpe;
using teste::Passo;
using Decisao = teste::VigiaDeAberturas::Decisao;

enum class Defeito {
    // The network, at the manifest query or at a package's download.
    recusada,
    status_404,
    status_500,
    onze_redirecionamentos,
    reinicio_no_corpo,
    silencio_no_corpo,
    corpo_curto,
    status_malformado,
    pedacos_quebrados,
    pedacos_interrompidos,
    sem_esquema,
    // The manifest entry.
    url_nao_texto,
    // The file system and the archive, at the later steps.
    parcial_e_pasta,
    bytes_trocados,
    leitura_negada,
    nao_e_zip,
    crc_errado,
    dados_estragados,
    metodo_desconhecido,
    arquivo_no_lugar_de_pasta,
    pasta_no_lugar_de_arquivo,
    abertura_negada,
    nomes_de_travessia,
    links_simbolicos,
    arquivo_vira_pasta,
    registro_e_pasta,
    escrita_negada,
    launcher_so_leitura,
    entrada_que_nao_sai,
};

struct Caso {
    Defeito defeito;
    const char* nome;
    Passo passo;
    std::size_t pacote;
    Cenario cenario;
};

struct TipoDeDefeito {
    Defeito defeito;
    const char* nome;
    std::vector<Passo> passos;
    // Which packages it strikes; all three unless said.
    std::vector<std::size_t> pacotes = { 0, 1, 2 };
};

std::vector<Caso> casos()
{
    const std::vector<Passo> rede = { Passo::consulta, Passo::download };
    const TipoDeDefeito tipos[] = {
        { Defeito::recusada, "conexao_recusada", rede },
        { Defeito::status_404, "status_404", rede },
        { Defeito::status_500, "status_500", rede },
        { Defeito::onze_redirecionamentos, "onze_redirecionamentos", rede },
        { Defeito::reinicio_no_corpo, "reinicio_no_meio_do_corpo", rede },
        { Defeito::silencio_no_corpo, "silencio_maior_que_o_prazo", rede },
        { Defeito::corpo_curto, "corpo_menor_que_o_content_length", rede },
        { Defeito::status_malformado, "linha_de_status_malformada", rede },
        { Defeito::pedacos_quebrados, "pedacos_com_tamanho_invalido", rede },
        { Defeito::pedacos_interrompidos, "pedacos_interrompidos", rede },
        { Defeito::sem_esquema, "endereco_sem_esquema", rede },
        { Defeito::url_nao_texto, "url_que_nao_e_texto", { Passo::download } },
        { Defeito::parcial_e_pasta, "pasta_no_lugar_do_parcial", { Passo::download } },
        { Defeito::bytes_trocados, "bytes_trocados", { Passo::resumo } },
        { Defeito::leitura_negada, "leitura_negada", { Passo::resumo } },
        { Defeito::nao_e_zip, "nao_e_zip", { Passo::extracao } },
        { Defeito::crc_errado, "crc_errado", { Passo::extracao } },
        { Defeito::dados_estragados, "dados_comprimidos_estragados", { Passo::extracao } },
        { Defeito::metodo_desconhecido, "metodo_desconhecido", { Passo::extracao } },
        { Defeito::arquivo_no_lugar_de_pasta, "arquivo_no_lugar_de_pasta", { Passo::extracao } },
        { Defeito::pasta_no_lugar_de_arquivo, "pasta_no_lugar_de_arquivo", { Passo::extracao } },
        { Defeito::abertura_negada, "abertura_negada", { Passo::extracao } },
        { Defeito::nomes_de_travessia, "nomes_de_travessia", { Passo::extracao } },
        { Defeito::links_simbolicos, "links_simbolicos", { Passo::extracao } },
        { Defeito::arquivo_vira_pasta, "arquivo_vira_pasta", { Passo::remocao } },
        // The record cannot be written from the start: the first package meets it.
        { Defeito::registro_e_pasta, "pasta_no_lugar_do_registro", { Passo::registro }, { 0 } },
        { Defeito::launcher_so_leitura, "pasta_do_launcher_so_leitura", { Passo::registro }, { 0 } },
        { Defeito::escrita_negada, "escrita_negada", { Passo::registro } },
        { Defeito::entrada_que_nao_sai, "entrada_que_nao_sai", { Passo::limpeza }, { 0 } },
    };
    std::vector<Caso> todos;
    for (const auto& tipo : tipos)
        for (const auto passo : tipo.passos)
            for (const auto pacote : passo == Passo::consulta || passo == Passo::limpeza ? std::vector<std::size_t> { 0 } : tipo.pacotes)
                for (const auto cenario : { Cenario::sem_jogo, Cenario::com_jogo })
                    todos.push_back({ tipo.defeito, tipo.nome, passo, pacote, cenario });
    return todos;
}

std::string nome_do_caso(const Caso& c)
{
    std::string nome = teste::nome_do_passo(c.passo);
    if (c.passo != Passo::consulta && c.passo != Passo::limpeza)
        nome += "_" + teste::lancamento_novo()[c.pacote].nome;
    nome += std::string("_") + c.nome + (c.cenario == Cenario::com_jogo ? "_com_jogo" : "_sem_jogo");
    return nome;
}

void PrintTo(const Caso& caso, std::ostream* saida)
{
    *saida << nome_do_caso(caso);
}

// A port bound on 127.0.0.1 that listens to nothing: connecting is refused,
// and no other test can take the port meanwhile.
class PortaFechada {
public:
    PortaFechada()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in endereco {};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof endereco;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
            throw std::runtime_error("porta fechada: socket");
        m_porta = ntohs(endereco.sin_port);
    }
    ~PortaFechada() { ::close(m_fd); }
    std::string url(const std::string& caminho) const { return "http://127.0.0.1:" + std::to_string(m_porta) + caminho; }

private:
    int m_fd = -1;
    int m_porta = 0;
};

class Matriz : public teste::Campanha, public testing::WithParamInterface<Caso> {
protected:
    // Sets the fault up for the case and records in golpe what it leaves;
    // reparar, when set, takes it away again before the clean run.
    void injetar(const Caso& caso);

    Golpe golpe;
    std::function<void()> reparar;
    std::unique_ptr<teste::VigiaDeAberturas> vigia;
    std::optional<PortaFechada> fechada;
    std::optional<teste::ComoUsuario> como_usuario;

private:
    std::string url_de_rede(Defeito defeito, const std::string& caminho, const std::string& bom, std::size_t tamanho);
    Json entrada_com(std::size_t pacote, const std::string& bytes, const std::string& caminho, bool com_resumo_dos_bytes = true);
    void vigiar(const fs::path& pasta, teste::VigiaDeAberturas::Regra regra);
    void publicar_com(std::size_t pacote, const Json& entrada) { publicar(novo, "2.0", { { novo[pacote].nome, entrada } }); }
};

std::string Matriz::url_de_rede(Defeito defeito, const std::string& caminho, const std::string& bom, std::size_t tamanho)
{
    using namespace teste::roteiros;
    switch (defeito) {
    case Defeito::recusada:
        fechada.emplace();
        return fechada->url(caminho);
    case Defeito::status_404:
        servidor.status("/falha" + caminho, 404);
        return servidor.url("/falha" + caminho);
    case Defeito::status_500:
        servidor.status("/falha" + caminho, 500, "erro interno");
        return servidor.url("/falha" + caminho);
    case Defeito::onze_redirecionamentos:
        servidor.cadeia_de_redirecionamentos("/longe" + caminho, 11, bom);
        return servidor.url("/longe" + caminho);
    case Defeito::reinicio_no_corpo:
        return url_bruta(reinicio_no_corpo(tamanho, tamanho / 2), caminho);
    case Defeito::silencio_no_corpo:
        return url_bruta(pausa_no_corpo(tamanho, tamanho / 2, prazo * 4), caminho);
    case Defeito::corpo_curto:
        return url_bruta(corpo_curto(tamanho, tamanho / 2), caminho);
    case Defeito::status_malformado:
        return url_bruta(status_malformado(), caminho);
    case Defeito::pedacos_quebrados:
        return url_bruta(pedacos_quebrados(), caminho);
    case Defeito::pedacos_interrompidos:
        return url_bruta(pedacos_interrompidos(), caminho);
    case Defeito::sem_esquema:
        return "127.0.0.1" + caminho;
    default:
        throw std::logic_error("nao e um defeito de rede");
    }
}

Json Matriz::entrada_com(std::size_t pacote, const std::string& bytes, const std::string& caminho, bool com_resumo_dos_bytes)
{
    Json entrada = servir(novo[pacote], bytes, caminho);
    if (!com_resumo_dos_bytes)
        entrada["sha256"] = sha256_novo(pacote);
    return entrada;
}

void Matriz::vigiar(const fs::path& pasta, teste::VigiaDeAberturas::Regra regra)
{
    fs::create_directories(pasta);
    vigia = std::make_unique<teste::VigiaDeAberturas>(pasta, std::move(regra));
    reparar = [this] { vigia.reset(); };
}

teste::ConstrutorZip construtor_de(const teste::PacoteDeTeste& pacote)
{
    teste::ConstrutorZip construtor;
    for (const auto& membro : pacote.membros)
        construtor.arquivo(membro.nome, membro.conteudo, membro.modo != 0 ? membro.modo : 0644);
    return construtor;
}

void Matriz::injetar(const Caso& caso)
{
    golpe.passo = caso.passo;
    golpe.pacote = caso.pacote;
    const std::size_t k = caso.pacote;
    const auto& pacote = novo[k];
    const std::string pasta_do_pacote = pacote.nome;
    const std::string primeiro = pacote.membros.front().nome;
    const auto danificado = [&](const std::function<void(const fs::path&)>& danificar) {
        return teste::zip_de(construtor_de(pacote), danificar);
    };

    switch (caso.defeito) {
    case Defeito::recusada:
    case Defeito::status_404:
    case Defeito::status_500:
    case Defeito::onze_redirecionamentos:
    case Defeito::reinicio_no_corpo:
    case Defeito::silencio_no_corpo:
    case Defeito::corpo_curto:
    case Defeito::status_malformado:
    case Defeito::pedacos_quebrados:
    case Defeito::pedacos_interrompidos:
    case Defeito::sem_esquema:
        if (caso.passo == Passo::consulta) {
            publicar(novo, "2.0");
            configuracao.manifesto_url = url_de_rede(caso.defeito, "/manifest.json", "/manifest.json", 2000);
        } else {
            Json entrada = servir(pacote, zip_novo(k), "/bom/" + pacote.arquivo);
            entrada["url"] = url_de_rede(caso.defeito, "/" + pacote.arquivo, "/bom/" + pacote.arquivo, zip_novo(k).size());
            publicar_com(k, entrada);
        }
        break;

    case Defeito::url_nao_texto: {
        Json entrada = servir(pacote, zip_novo(k), "/bom/" + pacote.arquivo);
        entrada["url"] = 42;
        golpe.sem_pedido = true;
        publicar_com(k, entrada);
        break;
    }

    case Defeito::parcial_e_pasta: {
        const auto parcial = baixando / (fs::path(pacote.arquivo).stem().string() + ".parcial");
        teste::escrever_arquivo(parcial / "dentro", "x");
        golpe.obstaculo_em_baixando = true;
        reparar = [parcial] { fs::remove_all(parcial); };
        publicar(novo, "2.0");
        break;
    }

    case Defeito::bytes_trocados: {
        std::string bytes = zip_novo(k);
        bytes[bytes.size() / 2] ^= 0x01;
        publicar_com(k, entrada_com(k, bytes, "/trocado/" + pacote.arquivo, false));
        break;
    }

    case Defeito::leitura_negada:
    case Defeito::abertura_negada:
    case Defeito::arquivo_vira_pasta:
    case Defeito::escrita_negada:
        if (const auto motivo = teste::VigiaDeAberturas::indisponivel())
            GTEST_SKIP() << "sem como travar uma abertura de arquivo: " << *motivo;
        publicar(novo, "2.0");
        if (caso.defeito == Defeito::leitura_negada) {
            // The digest is the first to open the finished archive...
            vigiar(baixando, [nome = pacote.arquivo](const std::string& n, int vez) {
                return n == nome && vez == 1 ? Decisao::negar : Decisao::permitir;
            });
        } else if (caso.defeito == Defeito::abertura_negada) {
            // ...the extraction the second.
            vigiar(baixando, [nome = pacote.arquivo](const std::string& n, int vez) {
                return n == nome && vez == 2 ? Decisao::negar : Decisao::permitir;
            });
        } else if (caso.defeito == Defeito::arquivo_vira_pasta) {
            // Once the extraction holds the archive open, a folder that is not
            // empty takes its name: extracting goes on, deleting it fails.
            const auto zip = baixando / pacote.arquivo;
            vigiar(baixando, [zip](const std::string& n, int vez) {
                if (n == zip.filename() && vez == 2) {
                    fs::rename(zip, zip.parent_path() / "movido.zip");
                    fs::create_directory(zip);
                    teste::escrever_arquivo(zip / "dentro", "x");
                }
                return Decisao::permitir;
            });
            golpe.obstaculo_em_baixando = true;
            reparar = [this, zip] {
                vigia.reset();
                fs::remove_all(zip);
            };
        } else {
            // The record's rewrite opens a new temporary file in _baixando, as the
            // extraction does for each member: the package's first one once its
            // archive, opened before, is gone again is the record's.
            vigiar(baixando, [zip = baixando / pacote.arquivo, visto = false, negado = false](const std::string& n, int) mutable {
                if (n == zip.filename()) {
                    visto = true;
                } else if (visto && !negado && n.starts_with(plataforma::PREFIXO_TEMPORARIO) && !fs::exists(zip)) {
                    negado = true;
                    return Decisao::negar;
                }
                return Decisao::permitir;
            });
        }
        break;

    case Defeito::nao_e_zip:
        publicar_com(k, entrada_com(k, teste::bytes_aleatorios(zip_novo(k).size(), 9), "/ruim/" + pacote.arquivo));
        break;
    case Defeito::crc_errado:
        publicar_com(k, entrada_com(k, danificado([&](const fs::path& p) { teste::corromper_crc(p, primeiro); }), "/ruim/" + pacote.arquivo));
        break;
    case Defeito::dados_estragados:
        publicar_com(k, entrada_com(k, danificado([&](const fs::path& p) { teste::corromper_dados(p, primeiro); }), "/ruim/" + pacote.arquivo));
        break;
    case Defeito::metodo_desconhecido:
        publicar_com(k, entrada_com(k, danificado([&](const fs::path& p) { teste::trocar_metodo(p, primeiro, 98); }), "/ruim/" + pacote.arquivo));
        break;

    case Defeito::arquivo_no_lugar_de_pasta: {
        const std::string obstaculo = pasta_do_pacote + "/v2";
        teste::escrever_arquivo(instalacao / obstaculo, "um arquivo onde o pacote quer uma pasta");
        golpe.obstaculos = { obstaculo };
        reparar = [this, obstaculo] { fs::remove(instalacao / obstaculo); };
        publicar(novo, "2.0");
        break;
    }
    case Defeito::pasta_no_lugar_de_arquivo: {
        std::string obstaculo;
        for (const auto& membro : pacote.membros)
            if (membro.nome.starts_with(pasta_do_pacote + "/v2/"))
                obstaculo = membro.nome;
        fs::create_directories(instalacao / obstaculo);
        golpe.obstaculos = { obstaculo };
        reparar = [this, obstaculo] { fs::remove(instalacao / obstaculo); };
        publicar(novo, "2.0");
        break;
    }

    case Defeito::nomes_de_travessia:
    case Defeito::links_simbolicos: {
        auto construtor = construtor_de(pacote);
        const std::string n = pacote.nome;
        if (caso.defeito == Defeito::nomes_de_travessia) {
            construtor.arquivo("../../fora-" + n + ".txt", "1")
                .arquivo("/absoluto/" + n + ".txt", "2")
                .arquivo("C:\\unidade\\" + n + ".txt", "3")
                .arquivo(n + "/../../../acima-" + n + ".txt", "4")
                .arquivo("x/D:/" + n + "-unidade.txt", "5");
            golpe.extras = { { "fora-" + n + ".txt", "1" }, { "absoluto/" + n + ".txt", "2" }, { "unidade/" + n + ".txt", "3" },
                { n + "/acima-" + n + ".txt", "4" }, { "x/" + n + "-unidade.txt", "5" } };
        } else {
            // A link member becomes a plain file holding its target, never a link.
            construtor.link(n + "/para-fora", "../../../fora").link(n + "/para-raiz", "/etc");
            golpe.extras = { { n + "/para-fora", "../../../fora" }, { n + "/para-raiz", "/etc" } };
        }
        const auto bytes = teste::zip_de(construtor);
        golpe.benigno = true;
        golpe.sha256_benigno = teste::sha256_de(bytes);
        publicar_com(k, entrada_com(k, bytes, "/perigoso/" + pacote.arquivo));
        break;
    }

    case Defeito::registro_e_pasta:
        fs::remove(base / "instalado.json");
        fs::create_directories(base / "instalado.json" / "dentro");
        golpe.registro_e_pasta = true;
        reparar = [this] { fs::remove_all(base / "instalado.json"); };
        publicar(novo, "2.0");
        break;

    case Defeito::launcher_so_leitura:
        // Root writes through a read-only folder: the run meets it as a player would.
        como_usuario.emplace();
        if (const auto& motivo = como_usuario->sem_efeito())
            GTEST_SKIP() << "a read-only launcher folder does not stop writes here: " << *motivo;
        // The install folder exists (empty without the game), so only the record meets the lock.
        fs::create_directories(instalacao);
        fs::permissions(base, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
        reparar = [this] {
            como_usuario.reset();
            fs::permissions(base, fs::perms::owner_write, fs::perm_options::add);
        };
        publicar(novo, "2.0");
        break;

    case Defeito::entrada_que_nao_sai:
        // The clean-up deletes entries as files: a folder stops it.
        teste::escrever_arquivo(baixando / "presa" / "dentro", "x");
        golpe.obstaculo_em_baixando = true;
        reparar = [this] { fs::remove_all(baixando / "presa"); };
        publicar(novo, "2.0");
        break;
    }
}

TEST_P(Matriz, TerminaComoDefinidoEAExecucaoSeguinteConverge)
{
    const auto& caso = GetParam();
    preparar(caso.cenario);
    ASSERT_FALSE(HasFatalFailure());
    const auto antes = fotografar();
    injetar(caso);
    if (IsSkipped() || HasFatalFailure())
        return;

    const auto fim = rodar();
    if (vigia && caso.defeito != Defeito::arquivo_vira_pasta) {
        EXPECT_EQ(vigia->negadas(), 1) << "a abertura escolhida nao chegou a acontecer";
    }
    conferir_golpe(fim, caso.cenario, golpe, antes);

    configuracao.manifesto_url = servidor.url("/manifest.json");
    if (reparar)
        reparar();
    conferir_convergencia(caso.cenario, golpe, antes);
}

INSTANTIATE_TEST_SUITE_P(Falhas, Matriz, testing::ValuesIn(casos()),
    [](const testing::TestParamInfo<Caso>& dados) { return nome_do_caso(dados.param); });

}
}
