#include "campanha.h"

#include "configuracao.h"
#include "textos.h"
#include "rede.h"
#include "update/trabalho.h"

#include <algorithm>
#include <system_error>

namespace velmoria::teste {

namespace fs = std::filesystem;

namespace {

    const std::string CODIGO = "codigo";

    std::size_t indice_de(const Lancamento& lancamento, const std::string& nome)
    {
        for (std::size_t i = 0; i < lancamento.size(); ++i)
            if (lancamento[i].nome == nome)
                return i;
        throw std::logic_error("pacote desconhecido: " + nome);
    }

    // The end text without its {e}, to compare the start of an error.
    std::string sem_detalhe(std::string_view chave) { return t(chave, { { "e", "" } }); }

    void esperar_erro(const std::string& erro, std::string_view chave)
    {
        const auto inicio = sem_detalhe(chave);
        EXPECT_TRUE(erro.starts_with(inicio)) << erro;
        EXPECT_GT(erro.size(), inicio.size()) << "sem a descricao da falha";
        EXPECT_EQ(erro.find('\n'), std::string::npos) << erro;
    }

    // Each path of esperada holds exactly its content, and each of talvez
    // either that or what esperada says (absent when it says nothing).
    void conferir_arvore(const Arvore& obtida, const Arvore& esperada, const Arvore& talvez = {})
    {
        std::set<std::string> caminhos;
        for (const auto* a : { &obtida, &esperada, &talvez })
            for (const auto& [caminho, _] : *a)
                caminhos.insert(caminho);
        for (const auto& caminho : caminhos) {
            const auto o = obtida.find(caminho);
            const auto e = esperada.find(caminho);
            const auto x = talvez.find(caminho);
            const bool como_esperado = (o == obtida.end()) == (e == esperada.end()) && (o == obtida.end() || o->second == e->second);
            const bool como_talvez = x != talvez.end() && o != obtida.end() && o->second == x->second;
            EXPECT_TRUE(como_esperado || como_talvez)
                << caminho << ": " << (o == obtida.end() ? "ausente" : "com " + std::to_string(o->second.size()) + " bytes")
                << ", esperado " << (e == esperada.end() ? "ausente" : "com " + std::to_string(e->second.size()) + " bytes");
        }
    }

    void sobrepor(Arvore& arvore, const Arvore& por_cima)
    {
        for (const auto& [caminho, conteudo] : por_cima)
            arvore[caminho] = conteudo;
    }

}

Lancamento lancamento_antigo()
{
    return {
        { "arte", "arte.zip", { { "arte/capa.png", "capa antiga" }, { "arte/velho.png", "so na versao antiga" } } },
        { CODIGO, "codigo.zip", { { "codigo/motor.dll", "motor antigo" }, { "Velmoria.exe", "jogo antigo", 0755 } } },
        { "musica", "musica.zip", { { "musica/tema.ogg", "tema antigo" } } },
    };
}

Lancamento lancamento_novo()
{
    return {
        { "arte", "arte.zip",
            { { "arte/capa.png", bytes_aleatorios(30000, 1) }, { "arte/v2/novo.png", bytes_aleatorios(8000, 2) } } },
        { CODIGO, "codigo.zip",
            { { "codigo/v2/motor.dll", bytes_aleatorios(30000, 3) }, { "Velmoria.exe", "jogo novo", 0755 } } },
        { "musica", "musica.zip",
            { { "musica/tema.ogg", bytes_aleatorios(30000, 4) }, { "musica/v2/faixa.ogg", bytes_aleatorios(8000, 5) } } },
    };
}

Arvore arvore_de(const PacoteDeTeste& pacote)
{
    Arvore arvore;
    for (const auto& membro : pacote.membros)
        arvore[membro.nome] = membro.conteudo;
    return arvore;
}

const char* nome_do_passo(Passo passo)
{
    switch (passo) {
    case Passo::consulta: return "consulta";
    case Passo::download: return "download";
    case Passo::resumo: return "resumo";
    case Passo::extracao: return "extracao";
    case Passo::remocao: return "remocao";
    case Passo::registro: return "registro";
    case Passo::limpeza: return "limpeza";
    }
    return "?";
}

void Campanha::SetUp()
{
    m_idioma = IDIOMA_ATUAL;
    IDIOMA_ATUAL = "pt";
    fs::create_directory(base);
}

void Campanha::TearDown()
{
    IDIOMA_ATUAL = m_idioma;
}

Json Campanha::servir(const PacoteDeTeste& pacote, const std::string& bytes, const std::string& caminho)
{
    servidor.corpo(caminho, bytes);
    return { { "url", servidor.url(caminho) }, { "arquivo", pacote.arquivo }, { "sha256", sha256_de(bytes) } };
}

void Campanha::publicar(const Lancamento& lancamento, const std::string& tag, const std::map<std::string, Json>& trocas)
{
    Json pacotes = Json::object();
    // Listed in reverse: the run must sort them itself.
    for (auto it = lancamento.rbegin(); it != lancamento.rend(); ++it) {
        const auto troca = trocas.find(it->nome);
        pacotes[it->nome] = troca != trocas.end() ? troca->second : servir(*it, it->zip, "/" + tag + "/" + it->arquivo);
    }
    servidor.corpo("/manifest.json", Json { { "versao", tag }, { "pacotes", pacotes } }.dump());
}

void Campanha::preparar(Cenario cenario)
{
    if (cenario == Cenario::sem_jogo)
        return;
    escrever_arquivo(base / "instalado.json", "{\"antigo\": \"" + std::string(64, 'e') + "\"}");
    publicar(antigo, "1.0");
    const auto fim = rodar();
    ASSERT_EQ(fim.mensagem, t("pronto"));
    ASSERT_EQ(teste::ler_arquivo(jogo), "jogo antigo");
    escrever_arquivo(baixando / "sobra.parcial", "de um download interrompido");
}

Antes Campanha::fotografar() const
{
    return { fs::exists(instalacao), arvore(), registro(), em_baixando() };
}

Fim Campanha::rodar()
{
    EstadoLauncher estado;
    _trabalho(estado, base, configuracao);
    return fim_de(estado);
}

Arvore Campanha::arvore(const std::vector<std::string>& sem) const
{
    Arvore arvore;
    std::error_code erro;
    if (!fs::is_directory(instalacao, erro))
        return arvore;
    for (auto it = fs::recursive_directory_iterator(instalacao); it != fs::recursive_directory_iterator(); ++it) {
        const auto relativo = it->path().lexically_relative(instalacao).generic_string();
        const bool fora = relativo == "_baixando"
            || std::any_of(sem.begin(), sem.end(), [&](const std::string& s) { return relativo == s; });
        if (fora) {
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        EXPECT_FALSE(it->is_symlink()) << relativo << " e um link simbolico";
        if (it->is_regular_file())
            arvore[relativo] = teste::ler_arquivo(it->path());
    }
    return arvore;
}

std::optional<std::string> Campanha::registro() const
{
    std::error_code erro;
    if (!fs::is_regular_file(base / "instalado.json", erro))
        return std::nullopt;
    return teste::ler_arquivo(base / "instalado.json");
}

std::set<std::string> Campanha::em_baixando() const
{
    std::set<std::string> nomes;
    std::error_code erro;
    for (auto it = fs::directory_iterator(baixando, erro); !erro && it != fs::directory_iterator(); it.increment(erro))
        nomes.insert(it->path().filename().string());
    return nomes;
}

void Campanha::conferir_nada_fora(const Golpe& golpe) const
{
    for (const auto& entrada : fs::directory_iterator(raiz.caminho()))
        EXPECT_EQ(entrada.path(), base) << "escrito fora da pasta do launcher";
    for (const auto& entrada : fs::directory_iterator(base)) {
        const auto nome = entrada.path().filename().string();
        EXPECT_TRUE(nome == "Velmoria" || nome == "instalado.json" || golpe.na_base.contains(nome))
            << nome << " escrito fora da pasta de instalacao";
    }
}

void Campanha::conferir_golpe(const Fim& fim, Cenario cenario, const Golpe& golpe, const Antes& antes) const
{
    const bool com_jogo = cenario == Cenario::com_jogo;
    EXPECT_TRUE(fim.terminou);
    EXPECT_EQ(fim.caminho_jogo, jogo);

    if (golpe.passo == Passo::consulta) {
        if (com_jogo) {
            EXPECT_EQ(fim.mensagem, t("sem_conexao"));
            EXPECT_EQ(fim.progresso, -1.0);
            EXPECT_EQ(fim.erro, "");
        } else {
            esperar_erro(fim.erro, "erro_buscar");
            EXPECT_EQ(fim.mensagem, EstadoLauncher().mensagem.ler());
            EXPECT_EQ(fim.progresso, -1.0);
        }
        // Nothing is touched: no folder made, the record and any leftover as they were.
        EXPECT_EQ(fs::exists(instalacao), antes.instalacao_existia);
        conferir_arvore(arvore(), antes.arvore);
        EXPECT_EQ(registro(), antes.registro);
        EXPECT_EQ(em_baixando(), antes.em_baixando);
        conferir_nada_fora(golpe);
        return;
    }

    const std::size_t k = golpe.pacote;
    const bool termina_bem = golpe.benigno || golpe.passo == Passo::limpeza;
    // Packages extracted and recorded whole by this run.
    const std::size_t gravados = termina_bem ? novo.size() : k;
    const std::size_t codigo = indice_de(novo, CODIGO);
    const bool pacote_inteiro = golpe.passo == Passo::remocao || golpe.passo == Passo::registro;
    const bool tem_jogo = com_jogo || codigo < gravados || (codigo == k && pacote_inteiro);

    if (termina_bem) {
        EXPECT_EQ(fim.mensagem, t("pronto"));
        EXPECT_EQ(fim.progresso, 1.0);
        EXPECT_EQ(fim.erro, "");
    } else {
        if (tem_jogo) {
            EXPECT_EQ(fim.mensagem, t("falha_atualizar"));
            EXPECT_EQ(fim.erro, "");
        } else {
            EXPECT_EQ(fim.mensagem, t("instalando"));
            esperar_erro(fim.erro, "erro_instalar");
        }
        // progresso as the struck step left it.
        switch (golpe.passo) {
        case Passo::download:
            if (golpe.sem_pedido) {
                EXPECT_EQ(fim.progresso, -1.0);
            } else {
                EXPECT_GE(fim.progresso, 0.0);
                EXPECT_LT(fim.progresso, 1.0);
            }
            break;
        case Passo::resumo:
            EXPECT_EQ(fim.progresso, 1.0);
            break;
        default:
            EXPECT_EQ(fim.progresso, -1.0);
        }
    }

    // The record names exactly the packages installed whole.
    if (golpe.registro_e_pasta) {
        EXPECT_TRUE(fs::is_directory(base / "instalado.json"));
    } else if (gravados == 0) {
        EXPECT_EQ(registro(), antes.registro);
    } else {
        Json esperado = antes.registro ? ler_json(*antes.registro) : Json::object();
        for (std::size_t i = 0; i < gravados; ++i)
            esperado[novo[i].nome] = golpe.benigno && i == k ? golpe.sha256_benigno : sha256_novo(i);
        EXPECT_EQ(registro(), escrever_json(esperado));
    }

    Arvore esperada = antes.arvore;
    Arvore talvez;
    for (std::size_t i = 0; i < gravados; ++i)
        sobrepor(esperada, arvore_de(novo[i]));
    if (golpe.benigno)
        sobrepor(esperada, golpe.extras);
    if (!termina_bem && pacote_inteiro)
        sobrepor(esperada, arvore_de(novo[k]));
    if (!termina_bem && golpe.passo == Passo::extracao)
        talvez = arvore_de(novo[k]); // extracted in part, member by member
    for (const auto& obstaculo : golpe.obstaculos)
        esperada.erase(obstaculo);
    conferir_arvore(arvore(golpe.obstaculos), esperada, talvez);
    EXPECT_EQ(fs::is_regular_file(jogo), tem_jogo);

    // The clean-up emptied and removed _baixando, unless an entry stopped it.
    if (golpe.obstaculo_em_baixando)
        EXPECT_TRUE(fs::is_directory(baixando));
    else
        EXPECT_FALSE(fs::exists(baixando)) << testing::PrintToString(em_baixando());
    conferir_nada_fora(golpe);
}

void Campanha::conferir_convergencia(Cenario cenario, const Golpe& golpe, const Antes& antes)
{
    publicar(novo, "2.0");
    const auto fim = rodar();
    const bool nada_pendente = golpe.passo == Passo::limpeza;
    EXPECT_EQ(fim.mensagem, t(nada_pendente ? "tudo_atualizado" : "pronto"));
    EXPECT_EQ(fim.progresso, 1.0);
    EXPECT_EQ(fim.erro, "");
    EXPECT_TRUE(fim.terminou);

    // The record as it was before the fault (unless the fault took its place),
    // every package of the new release in it, old entries kept in their places.
    Json esperado = antes.registro && !golpe.registro_e_pasta ? ler_json(*antes.registro) : Json::object();
    for (std::size_t i = 0; i < novo.size(); ++i)
        esperado[novo[i].nome] = sha256_novo(i);
    EXPECT_EQ(registro(), escrever_json(esperado));

    // The run never deletes in the install folder: the old release's files stay
    // where the new one does not replace them.
    Arvore esperada = cenario == Cenario::com_jogo ? antes.arvore : Arvore {};
    for (const auto& pacote : novo)
        sobrepor(esperada, arvore_de(pacote));
    sobrepor(esperada, golpe.extras);
    conferir_arvore(arvore(), esperada);

    if (nada_pendente) {
        // A run with nothing to install leaves _baixando alone, emptied or not.
        for (const auto& nome : em_baixando())
            EXPECT_TRUE(antes.em_baixando.contains(nome)) << nome;
    } else {
        EXPECT_FALSE(fs::exists(baixando)) << testing::PrintToString(em_baixando());
    }
    conferir_nada_fora(golpe);
}

std::string Campanha::url_bruta(Roteiro roteiro, const std::string& caminho)
{
    m_brutos.push_back(std::make_unique<ServidorBruto>(std::move(roteiro)));
    return m_brutos.back()->url(caminho);
}

}
