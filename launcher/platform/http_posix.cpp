#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/falhas.h"

namespace velmoria::plataforma {

namespace {

    using Relogio = std::chrono::steady_clock;

    void iniciar_curl()
    {
        static std::once_flag uma_vez;
        std::call_once(uma_vez, [] {
            if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
                throw FalhaRede("a biblioteca de rede nao iniciou");
        });
    }

    struct LiberarEasy {
        void operator()(CURL* c) const { curl_easy_cleanup(c); }
    };
    struct LiberarMulti {
        void operator()(CURLM* m) const { curl_multi_cleanup(m); }
    };
    struct LiberarUrl {
        void operator()(CURLU* u) const { curl_url_cleanup(u); }
    };

    bool comeca_com_sem_caixa(std::string_view texto, std::string_view prefixo)
    {
        return texto.size() >= prefixo.size()
            && std::equal(prefixo.begin(), prefixo.end(), texto.begin(),
                [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
    }

    std::string aparar(std::string_view texto)
    {
        const auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (!texto.empty() && branco(texto.front()))
            texto.remove_prefix(1);
        while (!texto.empty() && branco(texto.back()))
            texto.remove_suffix(1);
        return std::string(texto);
    }

    // The scheme of an absolute reference ("ftp" of "ftp://x"); empty for a relative one.
    std::string esquema_de(std::string_view referencia)
    {
        const auto dois_pontos = referencia.find(':');
        if (dois_pontos == std::string_view::npos || dois_pontos == 0)
            return {};
        std::string esquema;
        for (std::size_t i = 0; i < dois_pontos; ++i) {
            const auto c = static_cast<unsigned char>(referencia[i]);
            if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.') || (i == 0 && !std::isalpha(c)))
                return {};
            esquema += static_cast<char>(std::tolower(c));
        }
        return esquema;
    }

    // A what() is one line, even when it quotes an address with control characters in it.
    std::string uma_linha(std::string texto)
    {
        for (auto& c : texto)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                c = ' ';
        return texto;
    }

    bool esquema_servido(const std::string& esquema) { return esquema == "http" || esquema == "https"; }

    bool e_redirecionamento(long status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    std::string texto_do_prazo(std::chrono::milliseconds prazo)
    {
        if (prazo.count() % 1000 == 0)
            return std::to_string(prazo.count() / 1000) + " s";
        return std::to_string(prazo.count()) + " ms";
    }

    // What one transfer keeps between libcurl's callbacks.
    struct Transferencia {
        const PedidoHttp& pedido;
        const std::function<void(const CabecalhoResposta&)>& ao_cabecalho;
        const std::function<void(std::span<const char>)>& ao_bloco;
        CURL* easy = nullptr;
        std::size_t bloco = 1;

        // When bytes last arrived: the time-out counts from here.
        Relogio::time_point ultimo = Relogio::now();
        // A failure of our own or of a callback; it ends the transfer and wins over curl's code.
        std::exception_ptr falha {};
        bool cabecalho_entregue = false;
        long status = 0;
        // Of the response whose headers are being read.
        std::optional<std::string> content_length {};
        std::string location {};
    };

    void falhar(Transferencia& t, std::exception_ptr falha)
    {
        if (!t.falha)
            t.falha = std::move(falha);
    }

    // Called for every header line of every response, redirections included.
    std::size_t ao_linha_de_cabecalho(char* dados, std::size_t, std::size_t n, void* contexto)
    {
        auto& t = *static_cast<Transferencia*>(contexto);
        t.ultimo = Relogio::now();
        // Trailers of a chunked body come here too, after the body has begun.
        if (t.cabecalho_entregue)
            return n;
        const std::string_view linha(dados, n);
        if (comeca_com_sem_caixa(linha, "HTTP/")) {
            t.content_length.reset();
            t.location.clear();
            return n;
        }
        if (comeca_com_sem_caixa(linha, "content-length:")) {
            t.content_length = aparar(linha.substr(15));
            return n;
        }
        if (comeca_com_sem_caixa(linha, "location:")) {
            t.location = aparar(linha.substr(9));
            return n;
        }
        if (linha != "\r\n" && linha != "\n")
            return n;

        // The end of one response's headers.
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.status);
        if (t.status >= 100 && t.status < 200)
            return n;
        if (e_redirecionamento(t.status) && !t.location.empty()) {
            const std::string esquema = esquema_de(t.location);
            if (!esquema.empty() && !esquema_servido(esquema)) {
                falhar(t, std::make_exception_ptr(FalhaRede(uma_linha("redirecionamento para um protocolo nao suportado: " + esquema))));
                return 0;
            }
            return n; // libcurl follows it
        }
        if (t.status < 200 || t.status > 299) {
            falhar(t, std::make_exception_ptr(FalhaStatusHttp("o servidor respondeu com o status HTTP " + std::to_string(t.status), t.status)));
            return 0;
        }
        t.cabecalho_entregue = true;
        try {
            t.ao_cabecalho(CabecalhoResposta {t.status, t.content_length});
        } catch (...) {
            falhar(t, std::current_exception());
            return 0;
        }
        return n;
    }

    std::size_t ao_dados(char* dados, std::size_t, std::size_t n, void* contexto)
    {
        auto& t = *static_cast<Transferencia*>(contexto);
        t.ultimo = Relogio::now();
        if (t.falha)
            return 0;
        if (!t.cabecalho_entregue)
            return n; // the body of a response that is not the final one
        try {
            // libcurl keeps to CURLOPT_BUFFERSIZE, but the bound is a promise of ours.
            for (std::size_t feito = 0; feito < n; feito += t.bloco)
                t.ao_bloco(std::span<const char>(dados + feito, std::min(t.bloco, n - feito)));
        } catch (...) {
            falhar(t, std::current_exception());
            return 0;
        }
        return n;
    }

    // Checks the address before anything is sent: no scheme is an invalid address,
    // a scheme other than http and https or no host a network failure.
    void verificar_endereco(const std::string& url)
    {
        std::unique_ptr<CURLU, LiberarUrl> partes(curl_url());
        if (!partes)
            throw std::bad_alloc();
        const CURLUcode codigo = curl_url_set(partes.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
        if (codigo == CURLUE_NO_HOST)
            throw FalhaRede(uma_linha("endereco sem servidor: " + url));
        if (codigo != CURLUE_OK)
            throw FalhaEnderecoInvalido(uma_linha("endereco invalido: " + url));
        char* esquema = nullptr;
        if (curl_url_get(partes.get(), CURLUPART_SCHEME, &esquema, 0) != CURLUE_OK)
            throw FalhaEnderecoInvalido(uma_linha("endereco invalido: " + url));
        const std::string texto = esquema;
        curl_free(esquema);
        if (!esquema_servido(texto))
            throw FalhaRede("protocolo nao suportado: " + texto);
    }

    [[noreturn]] void lancar(CURLcode codigo, const char* mensagem, long status)
    {
        std::string texto = uma_linha(aparar(mensagem));
        if (texto.empty())
            texto = curl_easy_strerror(codigo);
        switch (codigo) {
        case CURLE_URL_MALFORMAT:
            throw FalhaEnderecoInvalido(texto);
        case CURLE_TOO_MANY_REDIRECTS:
            throw FalhaStatusHttp(texto, status);
        case CURLE_PARTIAL_FILE:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            throw FalhaRespostaMalformada(texto);
        case CURLE_UNSUPPORTED_PROTOCOL:
            // The address and every redirection were checked already: this is a
            // reply that is not HTTP (libcurl takes it for HTTP/0.9).
            throw FalhaRespostaMalformada(texto);
        case CURLE_OUT_OF_MEMORY:
            // libcurl 7.88 reports a header line longer than it accepts so, with no text.
            throw FalhaRespostaMalformada("resposta com um cabecalho longo demais (ou memoria esgotada)");
        case CURLE_RECV_ERROR:
            // The same code serves a reset connection and a broken chunked body.
            if (texto.find("chunk") != std::string::npos)
                throw FalhaRespostaMalformada(texto);
            throw FalhaRede(texto);
        default:
            throw FalhaRede(texto);
        }
    }

    void configurar(CURL* easy, Transferencia& t, char* erro)
    {
        const PedidoHttp& pedido = t.pedido;
        const auto definir = [easy](CURLoption opcao, auto valor) {
            if (curl_easy_setopt(easy, opcao, valor) != CURLE_OK)
                throw FalhaRede("a biblioteca de rede recusou uma opcao");
        };
        definir(CURLOPT_ERRORBUFFER, erro);
        definir(CURLOPT_URL, pedido.url.c_str());
        definir(CURLOPT_HTTPGET, 1L);
        definir(CURLOPT_USERAGENT, pedido.agente.c_str());
        definir(CURLOPT_NOSIGNAL, 1L);
        definir(CURLOPT_PROTOCOLS_STR, "http,https");
        definir(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        definir(CURLOPT_FOLLOWLOCATION, 1L);
        definir(CURLOPT_MAXREDIRS, 10L);
        definir(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(pedido.prazo.count(), 1)));
        // Verification is never switched off. SSL_CERT_FILE and SSL_CERT_DIR, OpenSSL's
        // standard variables, may replace the trusted set (tests trust their own CA
        // so); they change the trust anchors, not the checks.
        definir(CURLOPT_SSL_VERIFYPEER, 1L);
        definir(CURLOPT_SSL_VERIFYHOST, 2L);
        if (const char* arquivo = std::getenv("SSL_CERT_FILE"); arquivo && *arquivo)
            definir(CURLOPT_CAINFO, arquivo);
        if (const char* pasta = std::getenv("SSL_CERT_DIR"); pasta && *pasta)
            definir(CURLOPT_CAPATH, pasta);
        // A proxy's own reply to CONNECT is not the server's response.
        definir(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        definir(CURLOPT_BUFFERSIZE, static_cast<long>(std::clamp<std::size_t>(t.bloco, 1024, CURL_MAX_READ_SIZE)));
        definir(CURLOPT_HEADERFUNCTION, &ao_linha_de_cabecalho);
        definir(CURLOPT_HEADERDATA, static_cast<void*>(&t));
        definir(CURLOPT_WRITEFUNCTION, &ao_dados);
        definir(CURLOPT_WRITEDATA, static_cast<void*>(&t));
    }

}

void http_get(const PedidoHttp& pedido,
    const std::function<void(const CabecalhoResposta&)>& ao_cabecalho,
    const std::function<void(std::span<const char>)>& ao_bloco)
{
    iniciar_curl();
    verificar_endereco(pedido.url);

    std::unique_ptr<CURL, LiberarEasy> easy(curl_easy_init());
    std::unique_ptr<CURLM, LiberarMulti> multi(curl_multi_init());
    if (!easy || !multi)
        throw FalhaRede("a biblioteca de rede nao iniciou");

    Transferencia t {pedido, ao_cabecalho, ao_bloco};
    t.easy = easy.get();
    t.bloco = std::max<std::size_t>(pedido.tamanho_bloco, 1);
    char erro[CURL_ERROR_SIZE] = {};
    configurar(easy.get(), t, erro);

    // The multi interface lets this loop wake exactly when the time-out since the
    // last bytes runs out; libcurl's own low-speed check averages over seconds.
    if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK)
        throw FalhaRede("a biblioteca de rede nao iniciou");
    bool esgotado = false;
    for (;;) {
        int ativos = 0;
        CURLMcode codigo = curl_multi_perform(multi.get(), &ativos);
        if (codigo != CURLM_OK) {
            curl_multi_remove_handle(multi.get(), easy.get());
            throw FalhaRede(curl_multi_strerror(codigo));
        }
        if (ativos == 0 || t.falha)
            break;
        const auto passado = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - t.ultimo);
        if (passado >= pedido.prazo) {
            esgotado = true;
            break;
        }
        codigo = curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>((pedido.prazo - passado).count()) + 1, nullptr);
        if (codigo != CURLM_OK) {
            curl_multi_remove_handle(multi.get(), easy.get());
            throw FalhaRede(curl_multi_strerror(codigo));
        }
    }

    CURLcode resultado = CURLE_OK;
    int restantes = 0;
    while (CURLMsg* mensagem = curl_multi_info_read(multi.get(), &restantes))
        if (mensagem->msg == CURLMSG_DONE)
            resultado = mensagem->data.result;
    curl_multi_remove_handle(multi.get(), easy.get());

    if (t.falha)
        std::rethrow_exception(t.falha);
    if (esgotado)
        throw FalhaRede("nenhuma resposta do servidor em " + texto_do_prazo(pedido.prazo));
    if (resultado != CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        lancar(resultado, erro, status);
    }
    if (!t.cabecalho_entregue)
        throw FalhaRespostaMalformada("resposta sem cabecalhos");
}

}
