#include "quadro.h"

#include "configuracao_tela.h"
#include "primitivas.h"
#include "support/pasta_temporaria.h"
#include "tela_teste.h"
#include "textos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

namespace velmoria {
namespace {

using teste::fundo_com_sombra;
using teste::perto;
using teste::pixel;

TEST(Geometria, BarraRodapeECreditos)
{
    const Retangulo barra = _barra_rect();
    EXPECT_EQ(barra, (Retangulo { 80, 436, 740, 14 }));
    EXPECT_EQ(barra.direita(), 820);
    EXPECT_EQ(barra.baixo(), 450);
    EXPECT_EQ(barra.centro_y(), 443);
    Retangulo copia = _barra_rect();
    copia.w = 10;
    EXPECT_NE(copia, _barra_rect());
    EXPECT_EQ(_barra_rect().w, 740);

    EXPECT_EQ(_rodape_top(44), 538);
    EXPECT_LT(barra.baixo(), _rodape_top(LADO_LOGO));
    EXPECT_EQ(_topo_creditos(538, 44, 30), 545);
    EXPECT_EQ(_topo_creditos(538, 44, 47), 536);
    EXPECT_EQ(_topo_creditos(538, 44, 44), 538);
}

TEST(Geometria, LarguraDoPreenchimento)
{
    const std::pair<double, int> casos[] = {
        { 0.0, 10 }, { 0.01, 10 }, { 0.5, 368 }, { 0.999, 735 }, { 1.0, 736 }, { 1.7, 736 }, { 1e300, 736 },
        // A value that turned negative between the two reads gives the least width.
        { -1.0, 10 }, { -1e300, 10 },
    };
    for (auto [progresso, largura] : casos)
        EXPECT_EQ(_largura_cheio(_barra_rect(), progresso), largura) << "progresso " << progresso;
}

TEST(Geometria, PosicaoDoBlocoSegueOSeno)
{
    const double pi = std::numbers::pi;
    const std::pair<double, int> casos[] = { { 0.0, 358 }, { pi / 2, 634 }, { -pi / 2, 82 }, { 2 * pi + pi / 2, 634 } };
    for (auto [girando, x] : casos)
        EXPECT_EQ(_x_bloco(_barra_rect(), girando), x) << "girando " << girando;
    // Hours of running: still a continuous swing, never out of the inner area.
    const double longo = 3600.0 * 5 * 2.4;
    for (double g = longo; g < longo + 7; g += 0.01) {
        const int x = _x_bloco(_barra_rect(), g);
        ASSERT_GE(x, 82);
        ASSERT_LE(x + 184, 818);
    }
}

TEST(Rotulo, FixoEnquantoTrabalhaEMensagemDepois)
{
    EstadoLauncher estado;
    estado.mensagem.guardar("Tudo atualizado!");
    EXPECT_EQ(_rotulo_principal(estado), t("atualizando"));
    estado.terminou.guardar(true);
    EXPECT_EQ(_rotulo_principal(estado), "Tudo atualizado!");
    estado.mensagem.guardar("");
    EXPECT_EQ(_rotulo_principal(estado), "");
}

TEST(PorTexto, FazUmaVezPorTextoDistinto)
{
    PorTexto<std::string> feito;
    int vezes = 0;
    const auto fazer = [&](std::string_view texto) {
        ++vezes;
        if (texto == "falha")
            throw FalhaTela("texto: falha");
        return "<" + std::string(texto) + ">";
    };
    EXPECT_EQ(feito.obter("a", fazer), "<a>");
    EXPECT_EQ(feito.obter("a", fazer), "<a>");
    EXPECT_EQ(vezes, 1);
    EXPECT_EQ(feito.obter("b", fazer), "<b>");
    EXPECT_EQ(feito.obter("a", fazer), "<a>");
    EXPECT_EQ(vezes, 3);
    // A text that cannot be made leaves what was there, still matched to its own text.
    EXPECT_THROW(feito.obter("falha", fazer), FalhaTela);
    EXPECT_EQ(feito.obter("a", fazer), "<a>");
    EXPECT_EQ(vezes, 4);
    EXPECT_EQ(feito.obter("", fazer), "<>");
    EXPECT_EQ(vezes, 5);
}

constexpr Cor CAPA { 40, 150, 90 };
constexpr Cor LOGO { 250, 200, 20 };
constexpr int XB = 80, YB = 436, YM = 443; // the bar's left, top and middle row

// Frames drawn into the launcher's real window surface, from a record the test writes.
class Quadro : public teste::TelaTeste {
protected:
    void SetUp() override
    {
        teste::TelaTeste::SetUp();
        teste::salvar_jpg(m_arte_completa / "capa.jpg", 300, 200, CAPA);
        teste::salvar_png_disco(m_arte_completa / "vyl.png", 64, LOGO);
    }

    SDL_Surface* desenhar(const std::filesystem::path& assets, double girando = 0.0)
    {
        if (!m_janela)
            abrir(assets);
        desenhar_quadro(m_janela->tela(), m_janela->arte(), m_prontos, m_estado, _barra_rect(), girando);
        return m_janela->tela();
    }

    // Under the bar at row y: the cover and the shade, with the bar's background over them.
    static Cor fundo_da_barra(int y) { return teste::sobre(C_BARRA_BG, fundo_com_sombra(CAPA, y), C_BARRA_BG.a); }

    static bool tem_cor(SDL_Surface* tela, Cor cor, int x0, int y0, int x1, int y1, int tolerancia)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (perto(pixel(tela, x, y), cor, tolerancia))
                    return true;
        return false;
    }

    // Every pixel of the band shows only the cover under the shade.
    static ::testing::AssertionResult so_fundo(SDL_Surface* tela, Cor fundo, int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (auto r = perto(pixel(tela, x, y), fundo_com_sombra(fundo, y), 3); !r)
                    return r << " at " << x << "," << y;
        return ::testing::AssertionSuccess();
    }

    teste::PastaTemporaria m_arte_completa { "velmoria-arte" };
    teste::PastaTemporaria m_sem_arte { "velmoria-sem-arte" };
    EstadoLauncher m_estado;
    TextosProntos m_prontos; // kept from frame to frame, as the frame loop keeps it
};

TEST_F(Quadro, BarraComContornoFundoEPreenchimento)
{
    m_estado.progresso.guardar(0.5);
    SDL_Surface* tela = desenhar(m_arte_completa.caminho());
    // The 2-pixel outline on every side.
    for (auto [x, y] : { std::pair { 450, YB }, std::pair { 450, YB + 1 }, std::pair { 450, 449 }, std::pair { 450, 448 },
             std::pair { XB, YM }, std::pair { XB + 1, YM }, std::pair { 819, YM }, std::pair { 818, YM } })
        EXPECT_TRUE(perto(pixel(tela, x, y), C_BARRA_BORDA, 0)) << x << "," << y;
    // The fill from 82 to 82 + 368 - 1, then the translucent background.
    EXPECT_TRUE(perto(pixel(tela, 82, YM), C_BARRA_FILL, 0));
    EXPECT_TRUE(perto(pixel(tela, 449, YM), C_BARRA_FILL, 0));
    EXPECT_TRUE(perto(pixel(tela, 449, 438), C_BARRA_BG, 255)); // within the fill's height...
    EXPECT_TRUE(perto(pixel(tela, 450, YM), fundo_da_barra(YM)));
    EXPECT_TRUE(perto(pixel(tela, 700, 440), fundo_da_barra(440)));
    // Rounded corners: the bar's own corner pixels show what lies under it.
    EXPECT_TRUE(perto(pixel(tela, XB, YB), fundo_com_sombra(CAPA, YB), 3));
    EXPECT_TRUE(perto(pixel(tela, 819, 449), fundo_com_sombra(CAPA, 449), 3));
    // Nothing of the bar outside its rectangle.
    EXPECT_TRUE(so_fundo(tela, CAPA, 0, YB - 6, 900, YB));
    EXPECT_TRUE(so_fundo(tela, CAPA, 0, YB, XB, 450));
    EXPECT_TRUE(so_fundo(tela, CAPA, 820, YB, 900, 450));
}

TEST_F(Quadro, BordaDireitaDoPreenchimentoSegueOProgresso)
{
    const std::pair<double, int> casos[] = { { 0.0, 10 }, { 0.01, 10 }, { 0.5, 368 }, { 0.999, 735 }, { 1.0, 736 }, { 1.7, 736 } };
    for (auto [progresso, largura] : casos) {
        SCOPED_TRACE("progresso " + std::to_string(progresso));
        m_estado.progresso.guardar(progresso);
        SDL_Surface* tela = desenhar(m_arte_completa.caminho());
        const int ultima = 82 + largura - 1;
        EXPECT_TRUE(perto(pixel(tela, ultima, YM), C_BARRA_FILL, 0));
        EXPECT_TRUE(perto(pixel(tela, ultima + 1, YM), ultima + 1 == 818 ? C_BARRA_BORDA : fundo_da_barra(YM), 2));
    }
}

TEST_F(Quadro, BlocoMovelQuandoOProgressoENegativo)
{
    const double pi = std::numbers::pi;
    const std::pair<double, int> casos[] = { { 0.0, 358 }, { pi / 2, 634 }, { -pi / 2, 82 } };
    m_estado.progresso.guardar(-1.0);
    for (auto [girando, x] : casos) {
        SCOPED_TRACE("girando " + std::to_string(girando));
        SDL_Surface* tela = desenhar(m_arte_completa.caminho(), girando);
        EXPECT_TRUE(perto(pixel(tela, x, YM), C_BARRA_FILL, 0));
        EXPECT_TRUE(perto(pixel(tela, x + 183, YM), C_BARRA_FILL, 0));
        if (x > 82) {
            EXPECT_TRUE(perto(pixel(tela, x - 1, YM), fundo_da_barra(YM)));
        }
        if (x + 184 < 818) {
            EXPECT_TRUE(perto(pixel(tela, x + 184, YM), fundo_da_barra(YM)));
        }
        // The block stands alone: the inner area's start shows the background unless the block is there.
        if (x != 82) {
            EXPECT_TRUE(perto(pixel(tela, 83, YM), fundo_da_barra(YM)));
        }
    }
}

TEST_F(Quadro, SombraDaBaseLinhaALinha)
{
    SDL_Surface* tela = desenhar(m_sem_arte.caminho());
    for (int linha : { 0, 1, 2, 10, 60, 119, 120, 180, 238, 239 }) {
        const int y = ALT - ALTURA_GRADIENTE + linha;
        EXPECT_TRUE(perto(pixel(tela, 860, y), teste::sobre(COR_GRADIENTE, C_FUNDO, _alfa_gradiente(linha, 240)))) << "linha " << linha;
    }
    EXPECT_TRUE(perto(pixel(tela, 860, 359), C_FUNDO, 0));
}

TEST_F(Quadro, SemCapaOFundoESolido)
{
    SDL_Surface* tela = desenhar(m_sem_arte.caminho());
    ASSERT_FALSE(m_janela->arte().capa);
    EXPECT_TRUE(so_fundo(tela, C_FUNDO, 0, 0, 900, 400));
}

TEST_F(Quadro, CapaDeOutroTamanhoCobreAJanelaToda)
{
    SDL_Surface* tela = desenhar(m_arte_completa.caminho());
    EXPECT_TRUE(so_fundo(tela, CAPA, 0, 0, 900, 400));
    EXPECT_TRUE(perto(pixel(tela, 899, 599), fundo_com_sombra(CAPA, 599), 3));
}

TEST_F(Quadro, FundoCompostoUmaVezDaOsMesmosPixelsQueOsDoisPassos)
{
    // Without logo and with an error of blanks only, the frame is the background and the shade alone.
    m_estado.erro.guardar("   ");
    SDL_Surface* tela = desenhar(m_arte_completa.caminho());
    for (const bool com_capa : { true, false }) {
        SCOPED_TRACE(com_capa ? "with the cover" : "without the cover");
        Arte arte;
        if (com_capa)
            arte.capa.reset(SDL_DuplicateSurface(m_janela->arte().capa.get()));
        arte.gradiente = _gradiente_base(LARG, 240);
        TextosProntos prontos;
        desenhar_quadro(tela, arte, prontos, m_estado, _barra_rect(), 0.0);
        const std::vector<std::uint8_t> em_dois_passos(static_cast<std::uint8_t*>(tela->pixels),
            static_cast<std::uint8_t*>(tela->pixels) + tela->pitch * tela->h);
        arte.fundo = _compor_fundo(tela, arte);
        SDL_FillRect(tela, nullptr, 0);
        desenhar_quadro(tela, arte, prontos, m_estado, _barra_rect(), 0.0);
        EXPECT_EQ(std::memcmp(tela->pixels, em_dois_passos.data(), em_dois_passos.size()), 0);
    }
}

TEST_F(Quadro, RodapeComLogoECreditos)
{
    SDL_Surface* tela = desenhar(m_arte_completa.caminho());
    const SDL_Surface* logo = m_janela->arte().logo.get();
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->w, 44);
    EXPECT_EQ(logo->h, 44);
    // The disc at the logo's centre, and its transparent corners showing the cover.
    EXPECT_TRUE(perto(pixel(tela, 18 + 22, 538 + 22), LOGO, 2));
    EXPECT_TRUE(perto(pixel(tela, 18, 538), fundo_com_sombra(CAPA, 538), 3));
    EXPECT_TRUE(perto(pixel(tela, 61, 581), fundo_com_sombra(CAPA, 581), 3));
    EXPECT_TRUE(so_fundo(tela, CAPA, 0, 582, 900, 600));
    EXPECT_TRUE(so_fundo(tela, CAPA, 0, 500, 17, 600));
    // The credit lines, light text from x 72 on, within the logo's height.
    EXPECT_TRUE(tem_cor(tela, C_CREDITO, 72, 538, 400, 560, 30));
    EXPECT_TRUE(tem_cor(tela, C_CREDITO, 72, 560, 400, 582, 30));
    EXPECT_TRUE(so_fundo(tela, CAPA, 62, 538, 72, 582));
}

TEST_F(Quadro, SemLogoNaoHaRodape)
{
    teste::salvar_jpg(m_sem_arte / "capa.jpg", 90, 60, CAPA);
    SDL_Surface* tela = desenhar(m_sem_arte.caminho());
    ASSERT_FALSE(m_janela->arte().logo);
    EXPECT_TRUE(so_fundo(tela, CAPA, 0, 500, 900, 600));
}

TEST_F(Quadro, LegendaAbaixoDaBarra)
{
    m_estado.progresso.guardar(0.25);
    SDL_Surface* tela = desenhar(m_arte_completa.caminho());
    EXPECT_TRUE(tem_cor(tela, C_TEXTO, 300, 462, 600, 490, 8));
    EXPECT_TRUE(so_fundo(tela, CAPA, 0, 450, 900, 462));
}

TEST_F(Quadro, ErroSubstituiBarraELegenda)
{
    // terminou plays no part in the choice.
    for (bool terminou : { false, true }) {
        SCOPED_TRACE(terminou ? "terminou" : "trabalhando");
        m_estado.erro.guardar("Falha ao instalar: teste");
        m_estado.terminou.guardar(terminou);
        m_estado.progresso.guardar(0.5);
        SDL_Surface* tela = desenhar(m_arte_completa.caminho());
        EXPECT_TRUE(tem_cor(tela, C_ERRO, 300, 413, 600, 440, 8));
        // One line: the band under it, where the bar and the caption would be, is bare.
        const int h = TTF_FontHeight(m_janela->arte().f_erro.get());
        EXPECT_TRUE(so_fundo(tela, CAPA, 0, 413 + h + 1, 900, 530));
        EXPECT_TRUE(so_fundo(tela, CAPA, 0, 380, 900, 413));
    }
}

TEST_F(Quadro, ErroSoDeEspacosNaoDesenhaLinhaNenhuma)
{
    m_estado.erro.guardar(" \t ");
    SDL_Surface* tela = desenhar(m_arte_completa.caminho());
    EXPECT_TRUE(so_fundo(tela, CAPA, 0, 380, 900, 530));
}

TEST_F(Quadro, TextosGuardadosDeQuadroEmQuadroDaoOQueUmQuadroNovoDa)
{
    // The record as a run changes it: every frame drawn with the texts kept from the
    // earlier frames is the frame drawn from nothing.
    std::string longo;
    for (int i = 0; i < 30; ++i)
        longo += "palavra" + std::to_string(i) + " ";
    const std::function<void()> passos[] = {
        [] {},
        [&] { m_estado.progresso.guardar(0.3); },
        [&] { m_estado.mensagem.guardar("Tudo atualizado!"); },
        [&] { m_estado.terminou.guardar(true); },
        [&] { m_estado.mensagem.guardar("Atualizado para a versao 2"); },
        [&] { m_estado.erro.guardar("Falha curta"); },
        [&] { m_estado.erro.guardar(longo); },
        [&] { m_estado.erro.guardar("Falha curta"); },
        [&] { m_estado.erro.guardar(std::string(55, 'B') + " \u200b " + std::string(56, 'C')); },
        [&] { m_estado.erro.guardar("Falha: " + std::string(1024 * 1024, 'x')); },
        [&] { m_estado.erro.guardar(""); },
    };
    abrir(m_arte_completa.caminho());
    SDL_Surface* tela = m_janela->tela();
    const auto pixels = [&] {
        return std::vector<std::uint8_t>(static_cast<std::uint8_t*>(tela->pixels), static_cast<std::uint8_t*>(tela->pixels) + tela->pitch * tela->h);
    };
    for (std::size_t i = 0; i < std::size(passos); ++i) {
        SCOPED_TRACE("passo " + std::to_string(i));
        passos[i]();
        desenhar_quadro(tela, m_janela->arte(), m_prontos, m_estado, _barra_rect(), 0.0);
        const auto guardados = pixels();
        TextosProntos novos;
        desenhar_quadro(tela, m_janela->arte(), novos, m_estado, _barra_rect(), 0.0);
        EXPECT_TRUE(guardados == pixels());
    }
}

TEST_F(Quadro, ErroDeUmMegabyteMostraSeuInicio)
{
    // One run with no blank in it, as a failure that quotes its input can give.
    m_estado.erro.guardar("Falha: " + std::string(1024 * 1024, 'x'));
    SDL_Surface* tela = desenhar(m_arte_completa.caminho());
    const int h = TTF_FontHeight(m_janela->arte().f_erro.get());
    EXPECT_TRUE(tem_cor(tela, C_ERRO, 400, 413, 500, 413 + h, 8));
    EXPECT_TRUE(tem_cor(tela, C_ERRO, 0, 413 + h + 4, 900, 413 + 2 * h + 4, 8));
    EXPECT_TRUE(so_fundo(tela, CAPA, 0, 413 + 2 * (h + 4) + 1, 900, 530));
}

TEST_F(Quadro, ErroLongoMostraSoQuatroLinhas)
{
    std::string longo;
    for (int i = 0; i < 40; ++i)
        longo += "palavra" + std::to_string(i) + " ";
    ASSERT_GT(_quebrar(longo, 56).size(), 3u);
    m_estado.erro.guardar(longo);
    SDL_Surface* tela = desenhar(m_arte_completa.caminho());
    const int h = TTF_FontHeight(m_janela->arte().f_erro.get());
    for (int i = 0; i < 4; ++i) {
        const int topo = 413 + i * (h + 4);
        EXPECT_TRUE(tem_cor(tela, C_ERRO, 200, topo, 700, topo + h, 8)) << "linha " << i;
    }
    const int quinta = 413 + 4 * (h + 4);
    EXPECT_TRUE(so_fundo(tela, CAPA, 0, quinta + 1, 900, 530));
}

}
}
