#include "laco.h"

#include "configuracao.h"
#include "platform/utf8.h"
#include "relogio.h"
#include "support/pasta_temporaria.h"
#include "tela_teste.h"
#include "textos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace velmoria {
namespace {

namespace fs = std::filesystem;

// Waits up to a few seconds for the stand-in game to leave its mark.
bool jogo_iniciou_em(const fs::path& pasta, std::chrono::milliseconds prazo = std::chrono::seconds(10))
{
    const auto fim = std::chrono::steady_clock::now() + prazo;
    while (std::chrono::steady_clock::now() < fim) {
        if (fs::exists(pasta / "jogo_iniciado.txt"))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void empurrar(Uint32 tipo)
{
    SDL_Event ev {};
    ev.type = tipo;
    ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
}

// The frame loop on a real window, driven by a record that the test writes
// between frames, as the update thread would.
class Laco : public teste::TelaTeste {
protected:
    void SetUp() override
    {
        teste::TelaTeste::SetUp();
        abrir(m_sem_arte.caminho());
        fs::copy_file(JOGO_FICTICIO, m_instalacao / "Velmoria.exe");
    }

    // Runs the loop; at frame `quadro_fim` the run ends as the test says.
    int rodar(int quadro_fim, const std::function<void()>& terminar, const AoApresentar& tambem = {})
    {
        return rodar_quadros(*m_janela, m_estado, [&](int quadro) {
            m_ultimo_quadro = quadro;
            m_erros.push_back(m_estado.erro.ler());
            if (quadro == quadro_fim)
                terminar();
            if (tambem)
                tambem(quadro);
        });
    }

    void terminar_sem_erro(std::optional<fs::path> jogo)
    {
        m_estado.caminho_jogo.guardar(jogo);
        m_estado.mensagem.guardar("Tudo atualizado!");
        m_estado.progresso.guardar(1.0);
        m_estado.terminou.guardar(true);
    }

    teste::PastaTemporaria m_sem_arte { "velmoria-sem-arte" };
    teste::PastaTemporaria m_instalacao { "velmoria jogo ção" };
    EstadoLauncher m_estado;
    int m_ultimo_quadro = 0;
    std::vector<std::string> m_erros; // erro as each frame was presented
};

TEST_F(Laco, O37oQuadroAposOFimAbreOJogoEFechaAJanela)
{
    const fs::path jogo = m_instalacao / "Velmoria.exe";
    bool cedo_demais = false;
    const int status = rodar(3, [&] { terminar_sem_erro(jogo); }, [&](int quadro) {
        // Up to the 36th counted frame (frame 38) the game has not been started.
        if (quadro == 38)
            cedo_demais = fs::exists(m_instalacao / "jogo_iniciado.txt");
    });
    EXPECT_EQ(status, 0);
    // Frame 3 is the first counted, so the 37th is frame 39.
    EXPECT_EQ(m_ultimo_quadro, 3 + 36);
    EXPECT_FALSE(cedo_demais);
    ASSERT_TRUE(jogo_iniciou_em(m_instalacao.caminho()));
    const std::string registro = teste::ler_arquivo(m_instalacao / "jogo_iniciado.txt");
    EXPECT_NE(registro.find("pasta=" + texto_utf8(m_instalacao.caminho()) + "\n"), std::string::npos) << registro;
    EXPECT_NE(registro.find("argumentos=0\n"), std::string::npos) << registro;
    // The hand-off closes the graphics library.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST_F(Laco, JogoAusenteOuPastaMostraONaoEncontradoUmaVez)
{
    fs::create_directories(m_instalacao / "outra" / "Velmoria.exe");
    const std::optional<fs::path> casos[] = {
        std::nullopt,
        m_instalacao / "nao-existe" / "Velmoria.exe",
        m_instalacao / "outra" / "Velmoria.exe",
    };
    const std::string esperado = t("erro_nao_encontrado", { { "exe", "Velmoria.exe" } });
    ASSERT_NE(esperado.find("Velmoria.exe"), std::string::npos);
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso ? texto_utf8(*caso) : "sem caminho");
        m_estado.erro.guardar("");
        m_estado.terminou.guardar(false);
        m_erros.clear();
        const int status = rodar(2, [&] { terminar_sem_erro(caso); }, [&](int quadro) {
            if (quadro == 50)
                empurrar(SDL_QUIT);
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(m_ultimo_quadro, 50);
        // Written after frame 38's end test (the 37th counted), then never again changed.
        for (int quadro = 1; quadro <= 50; ++quadro)
            EXPECT_EQ(m_erros[quadro - 1], quadro <= 38 ? "" : esperado) << "quadro " << quadro;
        EXPECT_EQ(m_estado.erro.ler(), esperado);
        // The window stays: the library is still open.
        EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    }
    EXPECT_FALSE(jogo_iniciou_em(m_instalacao.caminho(), std::chrono::milliseconds(100)));
}

TEST_F(Laco, PedidoDeFecharTerminaNaHoraSemLerOsEventosSeguintes)
{
    const int status = rodar(5, [] {
        empurrar(SDL_KEYDOWN);
        empurrar(SDL_MOUSEBUTTONDOWN);
        empurrar(SDL_QUIT);
        empurrar(SDL_USEREVENT);
        empurrar(SDL_KEYUP);
    });
    EXPECT_EQ(status, 0);
    // No frame after the one in which the request was queued.
    EXPECT_EQ(m_ultimo_quadro, 5);
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 8, SDL_PEEKEVENT, SDL_USEREVENT, SDL_USEREVENT), 1);
    EXPECT_EQ(SDL_PeepEvents(nullptr, 8, SDL_PEEKEVENT, SDL_KEYUP, SDL_KEYUP), 1);
    EXPECT_EQ(SDL_PeepEvents(nullptr, 8, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN), 0);
    EXPECT_EQ(SDL_PeepEvents(nullptr, 8, SDL_PEEKEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONDOWN), 0);
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST_F(Laco, FecharDuranteOTrabalhoNaoAbreOJogo)
{
    m_estado.caminho_jogo.guardar(m_instalacao / "Velmoria.exe");
    const int status = rodar(4, [] { empurrar(SDL_QUIT); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(m_ultimo_quadro, 4);
    EXPECT_FALSE(jogo_iniciou_em(m_instalacao.caminho(), std::chrono::milliseconds(100)));
}

TEST_F(Laco, FimComErroNaoComecaAContagem)
{
    const int status = rodar(1, [&] {
        m_estado.caminho_jogo.guardar(m_instalacao / "Velmoria.exe");
        m_estado.erro.guardar("Nao foi possivel buscar o jogo: teste");
        m_estado.terminou.guardar(true);
    }, [&](int quadro) {
        if (quadro == 60)
            empurrar(SDL_QUIT);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(m_ultimo_quadro, 60);
    EXPECT_EQ(m_estado.erro.ler(), "Nao foi possivel buscar o jogo: teste");
    EXPECT_FALSE(jogo_iniciou_em(m_instalacao.caminho(), std::chrono::milliseconds(200)));
}

TEST_F(Laco, JanelaRedimensionadaDeForaMantemOQuadro)
{
    // What any program can do to a window that no window manager guards: each new
    // size replaces the window's surface. The frame stays 900 x 600 at the top
    // left, with the launcher's background beyond it.
    struct Caso {
        int w, h;
    };
    const Caso casos[] = { { 1200, 800 }, { 500, 300 }, { 900, 600 }, { 1000, 601 } };
    m_estado.progresso.guardar(0.5);
    std::vector<Caso> tamanhos;
    const int status = rodar(0, [] {}, [&](int quadro) {
        SDL_Surface* tela = m_janela->tela();
        tamanhos.push_back({ tela->w, tela->h });
        if (tela->h > 436) {
            EXPECT_TRUE(teste::perto(teste::pixel(tela, 450, 436), C_BARRA_BORDA, 0)) << "quadro " << quadro;
        }
        if (tela->w > 900 && tela->h > 600) {
            EXPECT_TRUE(teste::perto(teste::pixel(tela, tela->w - 1, tela->h - 1), C_FUNDO, 0)) << "quadro " << quadro;
        }
        // A new size every third frame, taking effect from the next one.
        if (quadro % 3 == 0 && quadro / 3 <= 4)
            SDL_SetWindowSize(m_janela->janela(), casos[quadro / 3 - 1].w, casos[quadro / 3 - 1].h);
        if (quadro == 14)
            empurrar(SDL_QUIT);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(m_ultimo_quadro, 14);
    ASSERT_EQ(tamanhos.size(), 14u);
    for (int i = 0; i < 14; ++i) {
        const Caso esperado = i < 3 ? Caso { 900, 600 } : casos[std::min(i / 3 - 1, 3)];
        EXPECT_EQ(tamanhos[i].w, esperado.w) << "quadro " << i + 1;
        EXPECT_EQ(tamanhos[i].h, esperado.h) << "quadro " << i + 1;
    }
}

TEST_F(Laco, JogoQueNaoPodeSerIniciadoSaiComoFalha)
{
    // A file of the game's name that no system can run.
    const fs::path jogo = m_instalacao / "Velmoria.exe";
    teste::escrever_arquivo(jogo, "isto nao e um programa\n");
    fs::permissions(jogo, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_THROW(rodar(1, [&] { terminar_sem_erro(jogo); }), Falha);
    EXPECT_EQ(m_ultimo_quadro, 37);
}

TEST(Relogio, EsperaDormindoEntreOsTiquesEDaMilissegundosInteiros)
{
    RelogioQuadros relogio;
    const auto inicio = std::chrono::steady_clock::now();
    long soma = 0;
    for (int i = 0; i < 10; ++i) {
        const int ms = relogio.tick(60);
        EXPECT_GE(ms, 16);
        soma += ms;
    }
    const auto passados = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count();
    // Ten ticks at 60 a second take at least 10/60 s, and the ticks account for that time.
    EXPECT_GE(passados, 166);
    EXPECT_LE(soma, passados);
    EXPECT_GE(soma, passados - 10);
}

class Carregar : public teste::TelaTeste {
protected:
    teste::PastaTemporaria m_pasta { "velmoria-carregar" };
};

TEST_F(Carregar, ImagensQueFaltamOuNaoSaoImagensDaoNada)
{
    teste::escrever_arquivo(m_pasta / "texto.png", "isto nao e uma imagem");
    teste::salvar_png_disco(m_pasta / "vyl.png", 32, { 1, 2, 3 });
    fs::create_directory(m_pasta / "pasta.png");
    // Before the window exists the conversion has nothing to convert to.
    EXPECT_FALSE(_carregar_imagem(m_pasta / "vyl.png", nullptr));
    // The icon loader needs no window.
    Imagem icone = _carregar_icone_janela(m_pasta / "vyl.png");
    ASSERT_TRUE(icone);
    EXPECT_EQ(icone->w, 32);

    JanelaLauncher& janela = abrir(m_pasta.caminho());
    for (const char* nome : { "nada.png", "texto.png", "pasta.png" }) {
        EXPECT_FALSE(_carregar_imagem(m_pasta / nome, janela.janela())) << nome;
        EXPECT_FALSE(_carregar_icone_janela(m_pasta / nome)) << nome;
    }
    Imagem logo = _carregar_imagem(m_pasta / "vyl.png", janela.janela());
    ASSERT_TRUE(logo);
    EXPECT_NE(logo->format->Amask, 0u);
    EXPECT_EQ(logo->w, 32);
}

TEST_F(Carregar, ArteQuebradaNaoImpedeAJanela)
{
    teste::escrever_arquivo(m_pasta / "vyl.png", "quebrado");
    teste::escrever_arquivo(m_pasta / "capa.jpg", "quebrado");
    JanelaLauncher& janela = abrir(m_pasta.caminho());
    EXPECT_FALSE(janela.arte().capa);
    EXPECT_FALSE(janela.arte().logo);
    EXPECT_EQ(janela.tela()->w, 900);
    EXPECT_EQ(janela.tela()->h, 600);
}

TEST_F(Carregar, ArteDoProjetoPreparadaParaAJanela)
{
    JanelaLauncher& janela = abrir(PASTA_ARTE);
    const Arte& arte = janela.arte();
    ASSERT_TRUE(arte.capa);
    EXPECT_EQ(arte.capa->w, 900);
    EXPECT_EQ(arte.capa->h, 600);
    EXPECT_EQ(arte.capa->format->format, janela.tela()->format->format);
    ASSERT_TRUE(arte.logo);
    EXPECT_EQ(arte.logo->w, 44);
    EXPECT_NE(arte.logo->format->Amask, 0u);
    // A circular emblem: transparent corners, opaque centre.
    EXPECT_EQ(teste::pixel(arte.logo.get(), 0, 0).a, 0);
    EXPECT_EQ(teste::pixel(arte.logo.get(), 22, 22).a, 255);
    EXPECT_EQ(arte.gradiente->w, 900);
    EXPECT_EQ(arte.gradiente->h, 240);
    EXPECT_EQ(SDL_GetWindowFlags(janela.janela()) & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_STREQ(SDL_GetWindowTitle(janela.janela()), "Quillmoor Games — Launcher");
}

}
}
