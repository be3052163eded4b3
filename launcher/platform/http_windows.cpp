#include "platform/http.h"

#include "platform/falhas.h"
#include "texto_windows.h"

#include <shlwapi.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <vector>

namespace velmoria::plataforma {

namespace {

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

// WinHTTP's own codes have their texts in winhttp.dll's message table.
std::string descricao(DWORD codigo)
{
    return descricao_erro(codigo, GetModuleHandleW(L"winhttp.dll"));
}

// A what() is one line, even when it quotes an address with control characters in it.
std::string uma_linha(std::string texto)
{
    for (auto& c : texto) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    return texto;
}

[[noreturn]] void falhar(DWORD codigo)
{
    const auto texto = descricao(codigo);
    switch (codigo) {
    case ERROR_WINHTTP_HEADER_NOT_FOUND:
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
        throw FalhaRespostaMalformada(texto);
    default:
        // Resolve, connect, certificate, proxy and time-out failures alike.
        // WinHTTP also says "invalid server response" for a connection closed
        // without any reply, which is a network failure as elsewhere.
        throw FalhaRede(texto);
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

std::optional<std::wstring> cabecalho(HINTERNET pedido, DWORD qual)
{
    DWORD tamanho = 0;
    WinHttpQueryHeaders(pedido, qual, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &tamanho,
        WINHTTP_NO_HEADER_INDEX);
    const DWORD erro = GetLastError();
    if (erro == ERROR_WINHTTP_HEADER_NOT_FOUND)
        return std::nullopt;
    if (erro != ERROR_INSUFFICIENT_BUFFER)
        falhar(erro);
    std::wstring valor(tamanho / sizeof(wchar_t) + 1, L'\0');
    verificar(WinHttpQueryHeaders(pedido, qual, WINHTTP_HEADER_NAME_BY_INDEX, valor.data(), &tamanho,
        WINHTTP_NO_HEADER_INDEX));
    valor.resize(tamanho / sizeof(wchar_t));
    return valor;
}

// The session: the system's proxy settings (the automatic proxy of Windows
// 8.1 and later, else the configured default) and the agent, which WinHTTP
// sends as the one User-Agent header of every request, redirections included.
Handle abrir_sessao(const std::wstring& agente)
{
    HINTERNET h = WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
        WINHTTP_NO_PROXY_BYPASS, 0);
    if (h == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
        h = WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
            WINHTTP_NO_PROXY_BYPASS, 0);
    if (h == nullptr)
        falhar(GetLastError());
    return Handle(h);
}

constexpr int MAX_REDIRECIONAMENTOS = 10;
// WinHTTP's own default; Wine has no limit, so it is also checked here.
constexpr DWORD LIMITE_CABECALHOS = 64 * 1024;

void verificar_tamanho_cabecalhos(HINTERNET req)
{
    DWORD tamanho = 0;
    WinHttpQueryHeaders(req, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
        &tamanho, WINHTTP_NO_HEADER_INDEX);
    if (tamanho / sizeof(wchar_t) > LIMITE_CABECALHOS)
        throw FalhaRespostaMalformada("cabecalhos de resposta grandes demais");
}

bool eh_redirecionamento(DWORD status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "scheme:" at the start, as RFC 3986 spells a scheme.
bool tem_esquema(std::wstring_view url)
{
    const auto dois_pontos = url.find(L':');
    if (dois_pontos == 0 || dois_pontos == std::wstring_view::npos)
        return false;
    for (std::size_t i = 0; i < dois_pontos; ++i) {
        const wchar_t c = url[i];
        const bool letra = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        if (!letra && (i == 0 || !((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.')))
            return false;
    }
    return true;
}

struct Alvo {
    std::wstring host;
    INTERNET_PORT porta = 0;
    std::wstring caminho;
    bool seguro = false;
};

// An address with a scheme that is not HTTP(S), or that WinHTTP cannot take
// apart, fails like an unreachable one: nothing was sent.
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

// Digits, after an optional plus sign (which other clients accept as well).
bool so_digitos(std::string_view texto)
{
    if (!texto.empty() && texto.front() == '+')
        texto.remove_prefix(1);
    return !texto.empty() && std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string sem_brancos(std::string texto)
{
    const auto inicio = texto.find_first_not_of(" \t");
    if (inicio == std::string::npos)
        return {};
    return texto.substr(inicio, texto.find_last_not_of(" \t") - inicio + 1);
}

void ler_corpo(HINTERNET req, const CabecalhoResposta& resposta, std::size_t tamanho_pedido,
    const std::function<void(std::span<const char>)>& ao_bloco)
{
    // With a Content-Length and no chunked body, fewer bytes than announced is
    // a body cut short, whatever the connection's end looked like.
    std::optional<unsigned long long> anunciado;
    if (resposta.content_length && !cabecalho(req, WINHTTP_QUERY_TRANSFER_ENCODING)) {
        unsigned long long n = 0;
        const auto& t = *resposta.content_length;
        const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), n);
        if (erro == std::errc() && fim == t.data() + t.size())
            anunciado = n;
    }
    const DWORD tamanho_bloco = static_cast<DWORD>(std::clamp<std::size_t>(tamanho_pedido, 1, 1u << 24));
    std::vector<char> bloco(tamanho_bloco);
    unsigned long long recebidos = 0;
    for (;;) {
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
        recebidos += lidos;
        ao_bloco(std::span<const char>(bloco.data(), lidos));
    }
    if (anunciado && recebidos < *anunciado)
        throw FalhaRespostaMalformada("resposta incompleta: " + std::to_string(recebidos) + " de "
            + std::to_string(*anunciado) + " bytes");
}

}

void http_get(const PedidoHttp& pedido,
    const std::function<void(const CabecalhoResposta&)>& ao_cabecalho,
    const std::function<void(std::span<const char>)>& ao_bloco)
{
    std::wstring url;
    try {
        url = utf16(pedido.url);
    } catch (const FalhaDecodificacao&) {
        throw FalhaEnderecoInvalido("endereco que nao e UTF-8");
    }
    if (!tem_esquema(url))
        throw FalhaEnderecoInvalido(uma_linha("endereco sem esquema: " + pedido.url));
    // A blank or a control character would go out as it is, or split the
    // request line: such an address is refused before anything is sent.
    if (std::any_of(url.begin(), url.end(), [](wchar_t c) { return c <= L' ' || c == 0x7F; }))
        throw FalhaEnderecoInvalido(uma_linha("endereco invalido: " + pedido.url));

    const Handle sessao = abrir_sessao(utf16(pedido.agente));
    // Every wait is bounded by the time-out: resolving, connecting, sending,
    // each receive, and the wait for the response headers, which
    // WinHttpSetTimeouts alone does not bound.
    const int prazo = static_cast<int>(std::clamp<long long>(pedido.prazo.count(), 1, 0x7FFFFFFF));
    verificar(WinHttpSetTimeouts(sessao.get(), prazo, prazo, prazo, prazo));
    // TLS 1.2 (and 1.3 where known): Windows 7 would otherwise offer only TLS 1.0.
    DWORD protocolos = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!WinHttpSetOption(sessao.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocolos, sizeof(protocolos))) {
        protocolos = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
        WinHttpSetOption(sessao.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocolos, sizeof(protocolos));
    }

    // Redirections are followed here rather than by WinHTTP: Windows before 10
    // does not know 308, and the count, the statuses and the schemes allowed
    // must be the same on every system.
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
        verificar_tamanho_cabecalhos(req.get());

        const DWORD status = status_de(req.get());
        if (status < 100 || status > 599)
            throw FalhaRespostaMalformada("linha de status invalida (" + std::to_string(status) + ")");
        if (eh_redirecionamento(status)) {
            const auto destino = cabecalho(req.get(), WINHTTP_QUERY_LOCATION);
            if (destino && !destino->empty()) {
                if (redirecionamentos == MAX_REDIRECIONAMENTOS)
                    throw FalhaStatusHttp("redirecionamentos demais (HTTP " + std::to_string(status) + ")",
                        static_cast<long>(status));
                url = combinar(url, *destino);
                continue;
            }
        }
        if (status < 200 || status > 299)
            throw FalhaStatusHttp("o servidor respondeu com o status HTTP " + std::to_string(status),
                static_cast<long>(status));

        CabecalhoResposta resposta;
        resposta.status = static_cast<long>(status);
        if (const auto valor = cabecalho(req.get(), WINHTTP_QUERY_CONTENT_LENGTH)) {
            resposta.content_length = sem_brancos(utf8(*valor));
            // HTTP/1.1 calls any other framing invalid: refused, not guessed at.
            if (!so_digitos(*resposta.content_length))
                throw FalhaRespostaMalformada(uma_linha("Content-Length invalido: " + *resposta.content_length));
        }
        ao_cabecalho(resposta);
        ler_corpo(req.get(), resposta, pedido.tamanho_bloco, ao_bloco);
        return;
    }
}

}
