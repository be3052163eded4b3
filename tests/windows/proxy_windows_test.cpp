// The proxy of the player's Internet Options, as WinHTTP is given it: the
// settings written where the Internet Options dialog writes them, a logging
// proxy of the host (proxy_registro.py, beside the HTTPS servers) on 127.0.0.1.
#include "platform/http.h"
#include "processo_teste.h"
#include "support/servidor_bruto.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace velmoria {
namespace {

using namespace std::chrono_literals;

constexpr const wchar_t* OPCOES = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const wchar_t* CONEXOES = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// One value of the current user's registry, set for the test's length and
// then put back as it was.
class ValorTemporario {
public:
    ValorTemporario(const wchar_t* chave, const wchar_t* nome, DWORD tipo, const std::vector<std::uint8_t>& dados)
        : m_nome(nome)
    {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, chave, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &m_chave, nullptr)
            != ERROR_SUCCESS)
            throw std::runtime_error("registro: a chave nao abriu");
        DWORD tamanho = 0;
        if (RegQueryValueExW(m_chave, nome, nullptr, &m_tipo, nullptr, &tamanho) == ERROR_SUCCESS) {
            m_anterior.emplace(tamanho);
            RegQueryValueExW(m_chave, nome, nullptr, &m_tipo, m_anterior->data(), &tamanho);
        }
        if (RegSetValueExW(m_chave, nome, 0, tipo, dados.data(), static_cast<DWORD>(dados.size())) != ERROR_SUCCESS)
            throw std::runtime_error("registro: o valor nao foi gravado");
    }
    ~ValorTemporario()
    {
        if (m_anterior)
            RegSetValueExW(m_chave, m_nome.c_str(), 0, m_tipo, m_anterior->data(), static_cast<DWORD>(m_anterior->size()));
        else
            RegDeleteValueW(m_chave, m_nome.c_str());
        RegCloseKey(m_chave);
    }
    ValorTemporario(const ValorTemporario&) = delete;
    ValorTemporario& operator=(const ValorTemporario&) = delete;

private:
    std::wstring m_nome;
    HKEY m_chave = nullptr;
    DWORD m_tipo = 0;
    std::optional<std::vector<std::uint8_t>> m_anterior;
};

void juntar_dword(std::vector<std::uint8_t>& dados, DWORD valor)
{
    for (int i = 0; i < 4; ++i)
        dados.push_back(static_cast<std::uint8_t>(valor >> (8 * i)));
}

void juntar_texto(std::vector<std::uint8_t>& dados, const std::string& texto)
{
    juntar_dword(dados, static_cast<DWORD>(texto.size()));
    dados.insert(dados.end(), texto.begin(), texto.end());
}

// The settings blob of the Internet Options dialog: a manual proxy for every
// protocol and its bypass list, or the address of a proxy script.
std::vector<std::uint8_t> conexao(const std::string& proxy, const std::string& excecoes, const std::string& script = "")
{
    std::vector<std::uint8_t> dados;
    juntar_dword(dados, 0x46);
    juntar_dword(dados, 1);
    // Direct, through the named proxy, through the script.
    juntar_dword(dados, 0x01 | (proxy.empty() ? 0 : 0x02) | (script.empty() ? 0 : 0x04));
    juntar_texto(dados, proxy);
    juntar_texto(dados, excecoes);
    juntar_texto(dados, script);
    dados.resize(dados.size() + 32, 0);
    return dados;
}

std::vector<std::uint8_t> texto_largo(const std::wstring& texto)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(texto.c_str());
    return std::vector<std::uint8_t>(bytes, bytes + (texto.size() + 1) * sizeof(wchar_t));
}

std::string ler(const std::filesystem::path& arquivo)
{
    std::ifstream entrada(arquivo, std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

std::string baixar(const std::string& url)
{
    std::string corpo;
    plataforma::http_get(plataforma::PedidoHttp { url, "Velmoria-Launcher", 5s, 65536 },
        [](const plataforma::CabecalhoResposta&) {},
        [&](std::span<const char> bloco) { corpo.append(bloco.data(), bloco.size()); });
    return corpo;
}

TEST(ProxyNoWindows, OProxyDasOpcoesDoUsuarioEUsadoForaDasExcecoes)
{
    const auto campos = teste::ler_campos(teste::caminho_do_host(SERVIDORES_HTTPS));
    const auto proxy = "127.0.0.1:" + campos.at("proxy");
    const auto registro = teste::caminho_do_host(campos.at("registro"));
    const std::wstring proxy_largo(proxy.begin(), proxy.end());
    DWORD ligado = 1;
    const ValorTemporario habilitado(OPCOES, L"ProxyEnable", REG_DWORD,
        std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&ligado), reinterpret_cast<std::uint8_t*>(&ligado) + 4));
    const ValorTemporario servidor_proxy(OPCOES, L"ProxyServer", REG_SZ, texto_largo(proxy_largo));
    const ValorTemporario excecoes(OPCOES, L"ProxyOverride", REG_SZ, texto_largo(L"localhost"));
    const ValorTemporario configuracao(CONEXOES, L"DefaultConnectionSettings", REG_BINARY, conexao(proxy, "localhost"));

    teste::ServidorBruto servidor(teste::roteiros::resposta({ "Content-Length: 2" }, "ok"));
    const auto porta = std::to_string(servidor.porta());
    EXPECT_EQ(baixar("http://127.0.0.1:" + porta + "/pelo-proxy"), "ok");
    EXPECT_EQ(baixar("http://localhost:" + porta + "/direto"), "ok");

    const auto visto = ler(registro);
    EXPECT_NE(visto.find("/pelo-proxy "), std::string::npos) << visto;
    EXPECT_EQ(visto.find("/direto"), std::string::npos) << visto;
}

TEST(ProxyNoWindows, OScriptDeProxyDasOpcoesDoUsuarioEscolheOProxyDeCadaPedido)
{
    const auto campos = teste::ler_campos(teste::caminho_do_host(SERVIDORES_HTTPS));
    const auto proxy = "127.0.0.1:" + campos.at("proxy");
    const auto registro = teste::caminho_do_host(campos.at("registro"));
    const std::string script = "function FindProxyForURL(url, host) {\n"
                               "  if (url.indexOf('/pelo-script') >= 0) return 'PROXY "
        + proxy + "';\n  return 'DIRECT';\n}\n";
    teste::ServidorBruto servidor_script(teste::roteiros::resposta(
        { "Content-Type: application/x-ns-proxy-autoconfig", "Content-Length: " + std::to_string(script.size()) },
        script));
    const ValorTemporario configuracao(CONEXOES, L"DefaultConnectionSettings", REG_BINARY,
        conexao("", "", servidor_script.url("/proxy.pac")));

    teste::ServidorBruto servidor(teste::roteiros::resposta({ "Content-Length: 2" }, "ok"));
    const auto porta = std::to_string(servidor.porta());
    EXPECT_EQ(baixar("http://127.0.0.1:" + porta + "/pelo-script"), "ok");
    EXPECT_EQ(baixar("http://127.0.0.1:" + porta + "/sem-script"), "ok");

    EXPECT_FALSE(servidor_script.pedidos().empty()) << "the script was never fetched";
    const auto visto = ler(registro);
    EXPECT_EQ(visto.find("/sem-script"), std::string::npos) << visto;
    if (visto.find("/pelo-script ") == std::string::npos && teste::sob_wine())
        GTEST_SKIP() << "known Wine gap: Wine's WinHTTP ignores WINHTTP_OPTION_PROXY on a request, so the script's "
                        "proxy goes unused (only a real Windows shows it used)";
    EXPECT_NE(visto.find("/pelo-script "), std::string::npos) << visto;
}

}
}
