#include "platform/http.h"

#include "platform/falhas.h"
#include "http_regras.h"
#include "texto_windows.h"

#include <shlwapi.h>
#include <winhttp.h>

#include <algorithm>
#include <vector>

namespace velmoria::plataforma {

namespace {

static_assert(ERROR_WINHTTP_TIMEOUT == 12002 && ERROR_WINHTTP_CANNOT_CONNECT == 12029
        && ERROR_WINHTTP_SECURE_FAILURE == 12175,
    "the portable table of texts counts WinHTTP's codes so");

class Handle {
public:
    explicit Handle(HINTERNET h)
        : m_h(h)
    {
    }
    ~Handle()
    {
        if (m_h != nullptr)
            WinHttpCloseHandle(m_h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET get() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr; }

private:
    HINTERNET m_h;
};

// The strings WinHTTP allocates for a caller are freed with GlobalFree.
class TextoGlobal {
public:
    TextoGlobal() = default;
    ~TextoGlobal()
    {
        if (p != nullptr)
            GlobalFree(p);
    }
    TextoGlobal(const TextoGlobal&) = delete;
    TextoGlobal& operator=(const TextoGlobal&) = delete;
    bool vazio() const { return p == nullptr || *p == L'\0'; }

    LPWSTR p = nullptr;
};

// A wait that ran out; http_get gives it the portable text, with the time-out.
struct EsperaEsgotada { };

// WinHTTP's own codes have their texts in winhttp.dll's message table; where
// the system has none (Wine), the common ones come from the portable table.
std::string descricao(DWORD codigo)
{
    const auto texto = descricao_erro(codigo, GetModuleHandleW(L"winhttp.dll"));
    const auto numero = std::to_string(codigo);
    if (texto == "erro " + numero) {
        if (const auto conhecido = texto_codigo_winhttp(codigo); !conhecido.empty())
            return conhecido + " (" + numero + ")";
    }
    return texto;
}

[[noreturn]] void falhar(DWORD codigo)
{
    switch (codigo) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT: // what Wine's WinHTTP reports instead
        throw EsperaEsgotada {};
    case ERROR_WINHTTP_HEADER_NOT_FOUND:
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
        throw FalhaRespostaMalformada(descricao(codigo));
    default:
        // Resolve, connect, certificate and proxy failures alike. WinHTTP also
        // says "invalid server response" for a connection closed without any
        // reply, which is a network failure as elsewhere.
        throw FalhaRede(descricao(codigo));
    }
}

void verificar(BOOL ok)
{
    if (!ok)
        falhar(GetLastError());
}

void opcao(HINTERNET h, DWORD qual, DWORD valor)
{
    verificar(WinHttpSetOption(h, qual, &valor, sizeof(valor)));
}

DWORD status_de(HINTERNET pedido)
{
    DWORD status = 0;
    DWORD tamanho = sizeof(status);
    verificar(WinHttpQueryHeaders(pedido, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
        WINHTTP_HEADER_NAME_BY_INDEX, &status, &tamanho, WINHTTP_NO_HEADER_INDEX));
    return status;
}

// The status line and the header lines as received, read by the portable rules.
CabecalhosLidos cabecalhos_de(HINTERNET pedido)
{
    DWORD tamanho = 0;
    WinHttpQueryHeaders(pedido, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
        &tamanho, WINHTTP_NO_HEADER_INDEX);
    const DWORD erro = GetLastError();
    if (erro != ERROR_INSUFFICIENT_BUFFER)
        falhar(erro);
    std::wstring bruto(tamanho / sizeof(wchar_t) + 1, L'\0');
    verificar(WinHttpQueryHeaders(pedido, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, bruto.data(),
        &tamanho, WINHTTP_NO_HEADER_INDEX));
    bruto.resize(tamanho / sizeof(wchar_t));
    const std::string texto = utf8(bruto);
    CabecalhosLidos cabecalhos;
    for (std::size_t inicio = 0; inicio < texto.size();) {
        const auto fim = texto.find('\n', inicio);
        const auto proximo = fim == std::string::npos ? texto.size() : fim + 1;
        cabecalhos.linha(std::string_view(texto).substr(inicio, proximo - inicio));
        inicio = proximo;
    }
    return cabecalhos;
}

// The player's proxy, from the Internet Options of the current user.
struct Proxy {
    std::wstring nome;
    std::wstring excecoes;
    bool descobrir = false;
    std::wstring script;

    bool algum() const { return !nome.empty() || descobrir || !script.empty(); }
};

Proxy proxy_do_usuario()
{
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config {};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config))
        return {};
    TextoGlobal script, nome, excecoes;
    script.p = config.lpszAutoConfigUrl;
    nome.p = config.lpszProxy;
    excecoes.p = config.lpszProxyBypass;
    Proxy proxy;
    proxy.descobrir = config.fAutoDetect != FALSE;
    if (!script.vazio())
        proxy.script = script.p;
    if (!nome.vazio())
        proxy.nome = nome.p;
    if (!excecoes.vazio())
        proxy.excecoes = excecoes.p;
    return proxy;
}

// The session: the proxy that the player's settings name (a discovered one or
// a script's is chosen per request, with the named one as what remains when
// they find none); where the settings name nothing, the system's automatic
// proxy of Windows 8.1 and later, else the machine's default. The agent is
// sent as the one User-Agent header of every request, redirections included.
Handle abrir_sessao(const std::wstring& agente, const Proxy& proxy)
{
    HINTERNET h = nullptr;
    if (!proxy.nome.empty())
        h = WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.nome.c_str(),
            proxy.excecoes.empty() ? WINHTTP_NO_PROXY_BYPASS : proxy.excecoes.c_str(), 0);
    else if (proxy.algum())
        h = WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    else {
        h = WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
            WINHTTP_NO_PROXY_BYPASS, 0);
        if (h == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
            h = WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (h == nullptr)
        falhar(GetLastError());
    return Handle(h);
}

// Discovery and a proxy script answer for one address; when they find no
// proxy the session's own choice stands.
void aplicar_proxy_descoberto(HINTERNET sessao, HINTERNET pedido, const std::wstring& url, const Proxy& proxy)
{
    if (!proxy.descobrir && proxy.script.empty())
        return;
    WINHTTP_AUTOPROXY_OPTIONS opcoes {};
    if (proxy.descobrir) {
        opcoes.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        opcoes.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!proxy.script.empty()) {
        opcoes.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        opcoes.lpszAutoConfigUrl = proxy.script.c_str();
    }
    opcoes.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info {};
    if (!WinHttpGetProxyForUrl(sessao, url.c_str(), &opcoes, &info))
        return;
    TextoGlobal nome, excecoes;
    nome.p = info.lpszProxy;
    excecoes.p = info.lpszProxyBypass;
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !nome.vazio())
        verificar(WinHttpSetOption(pedido, WINHTTP_OPTION_PROXY, &info, sizeof(info)));
}

struct Alvo {
    std::wstring host;
    INTERNET_PORT porta = 0;
    std::wstring caminho;
    bool seguro = false;
};

// An address that WinHTTP cannot take apart fails like an unreachable one:
// nothing was sent.
Alvo analisar(const std::wstring& url)
{
    URL_COMPONENTS partes {};
    partes.dwStructSize = sizeof(partes);
    partes.dwSchemeLength = static_cast<DWORD>(-1);
    partes.dwHostNameLength = static_cast<DWORD>(-1);
    partes.dwUrlPathLength = static_cast<DWORD>(-1);
    partes.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &partes))
        throw FalhaRede(uma_linha(utf8(url) + ": " + descricao(GetLastError())));
    if (partes.nScheme != INTERNET_SCHEME_HTTP && partes.nScheme != INTERNET_SCHEME_HTTPS)
        throw FalhaRede(uma_linha("protocolo nao suportado: " + utf8(url)));
    if (partes.dwHostNameLength == 0)
        throw FalhaRede(uma_linha("endereco sem servidor: " + utf8(url)));
    Alvo alvo;
    alvo.host.assign(partes.lpszHostName, partes.dwHostNameLength);
    alvo.porta = partes.nPort;
    alvo.caminho.assign(partes.lpszUrlPath, partes.dwUrlPathLength);
    alvo.caminho.append(partes.lpszExtraInfo, partes.dwExtraInfoLength);
    if (alvo.caminho.empty())
        alvo.caminho = L"/";
    alvo.seguro = partes.nScheme == INTERNET_SCHEME_HTTPS;
    return alvo;
}

// A Location, relative or absolute, resolved against the address that sent it
// by the system's own URL rules.
std::wstring combinar(const std::wstring& base, const std::wstring& destino)
{
    std::wstring resultado(2048, L'\0');
    for (;;) {
        DWORD tamanho = static_cast<DWORD>(resultado.size());
        const HRESULT r = UrlCombineW(base.c_str(), destino.c_str(), resultado.data(), &tamanho,
            URL_DONT_SIMPLIFY | URL_ESCAPE_SPACES_ONLY);
        if (r == E_POINTER && tamanho > resultado.size()) {
            resultado.resize(tamanho);
            continue;
        }
        if (FAILED(r))
            throw FalhaRespostaMalformada(uma_linha("Location invalido: " + utf8(destino)));
        resultado.resize(tamanho);
        return resultado;
    }
}

void ler_corpo(HINTERNET req, std::optional<std::int64_t> tamanho, std::size_t tamanho_pedido,
    const std::function<void(std::span<const char>)>& ao_bloco)
{
    const DWORD tamanho_bloco = static_cast<DWORD>(std::clamp<std::size_t>(tamanho_pedido, 1, 1u << 24));
    std::vector<char> bloco(tamanho_bloco);
    std::int64_t recebidos = 0;
    while (!tamanho || recebidos < *tamanho) {
        // A read as large as the block could wait for the block to fill; ask
        // first what has arrived (this waits, within the time-out, for the
        // first byte or the end) and read only that.
        DWORD disponiveis = 0;
        verificar(WinHttpQueryDataAvailable(req, &disponiveis));
        if (disponiveis == 0)
            break;
        DWORD lidos = 0;
        verificar(WinHttpReadData(req, bloco.data(), std::min(disponiveis, tamanho_bloco), &lidos));
        if (lidos == 0)
            break;
        DWORD util = lidos;
        if (tamanho)
            util = static_cast<DWORD>(std::min<std::int64_t>(lidos, *tamanho - recebidos));
        recebidos += util;
        ao_bloco(std::span<const char>(bloco.data(), util));
    }
    verificar_corpo_completo(recebidos, tamanho);
}

void transferir(const PedidoHttp& pedido, const std::function<void(const CabecalhoResposta&)>& ao_cabecalho,
    const std::function<void(std::span<const char>)>& ao_bloco)
{
    verificar_endereco(pedido.url);
    std::wstring url;
    try {
        url = utf16(pedido.url);
    } catch (const FalhaDecodificacao&) {
        throw FalhaEnderecoInvalido("endereco que nao e UTF-8");
    }

    const Proxy proxy = proxy_do_usuario();
    const Handle sessao = abrir_sessao(utf16(pedido.agente), proxy);
    // Every wait is bounded by the time-out: resolving, connecting, sending,
    // each receive, and the wait for the response headers, which
    // WinHttpSetTimeouts alone does not bound.
    const int prazo = static_cast<int>(prazo_em_ms(pedido.prazo));
    verificar(WinHttpSetTimeouts(sessao.get(), prazo, prazo, prazo, prazo));
    // TLS 1.2 (and 1.3 where known): Windows 7 would otherwise offer only TLS 1.0.
    DWORD protocolos = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!WinHttpSetOption(sessao.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocolos, sizeof(protocolos))) {
        protocolos = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
        WinHttpSetOption(sessao.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocolos, sizeof(protocolos));
    }

    // Redirections are followed here rather than by WinHTTP: Windows before 10
    // does not know 308, and the count, the statuses and the schemes allowed
    // are the portable rules'.
    for (int redirecionamentos = 0;; ++redirecionamentos) {
        const Alvo alvo = analisar(url);
        const Handle conexao(WinHttpConnect(sessao.get(), alvo.host.c_str(), alvo.porta, 0));
        if (!conexao)
            falhar(GetLastError());
        // Certificates and host names are checked by the system; no security
        // flag ever relaxes that.
        const Handle req(WinHttpOpenRequest(conexao.get(), L"GET", alvo.caminho.c_str(), nullptr, WINHTTP_NO_REFERER,
            WINHTTP_DEFAULT_ACCEPT_TYPES, alvo.seguro ? WINHTTP_FLAG_SECURE : 0));
        if (!req)
            falhar(GetLastError());
        aplicar_proxy_descoberto(sessao.get(), req.get(), url, proxy);
        opcao(req.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(prazo));
        DWORD limite = LIMITE_CABECALHOS;
        WinHttpSetOption(req.get(), WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &limite, sizeof(limite));
        // One request per connection: a body left unread (a redirection's, or
        // after a failure in a callback) is dropped with its connection
        // instead of being drained first.
        opcao(req.get(), WINHTTP_OPTION_DISABLE_FEATURE,
            WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_KEEP_ALIVE);

        verificar(WinHttpSendRequest(req.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0));
        verificar(WinHttpReceiveResponse(req.get(), nullptr));

        const CabecalhosLidos cabecalhos = cabecalhos_de(req.get());
        const long status = static_cast<long>(status_de(req.get()));
        if (julgar_resposta(status, cabecalhos, redirecionamentos) == Desfecho::redirecionar) {
            verificar_redirecionamento(utf8(url), cabecalhos.location(), pedido.rebaixamento);
            url = combinar(url, utf16(cabecalhos.location()));
            continue;
        }
        const auto& content_length = cabecalhos.content_length();
        ao_cabecalho(CabecalhoResposta {status, content_length, tamanho_anunciado(content_length)});
        ler_corpo(req.get(), tamanho_do_corpo(status, cabecalhos), pedido.tamanho_bloco, ao_bloco);
        return;
    }
}

}

void http_get(const PedidoHttp& pedido,
    const std::function<void(const CabecalhoResposta&)>& ao_cabecalho,
    const std::function<void(std::span<const char>)>& ao_bloco)
{
    try {
        transferir(pedido, ao_cabecalho, ao_bloco);
    } catch (const EsperaEsgotada&) {
        Espera(pedido.prazo).esgotada();
    }
}

}
