#include "platform/http.h"

#include <curl/curl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/falhas.h"
#include "http_regras.h"

namespace velmoria::plataforma {

namespace {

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

    // What one transfer keeps between libcurl's callbacks.
    struct Transferencia {
        const PedidoHttp& pedido;
        const std::function<void(const CabecalhoResposta&)>& ao_cabecalho;
        const std::function<void(std::span<const char>)>& ao_bloco;
        CURL* easy = nullptr;
        std::size_t bloco = 1;
        Espera espera;
        // The connection's sockets, where bytes are seen arriving before
        // libcurl hands over a whole line or block.
        std::vector<curl_socket_t> soquetes {};

        // A failure of our own or of a callback; it ends the transfer and wins over curl's code.
        std::exception_ptr falha {};
        int redirecionamentos = 0;
        // The headers of the response being read; the next line starts another.
        CabecalhosLidos cabecalhos {};
        bool nova_resposta = true;
        bool cabecalho_entregue = false;
        // The final response's body: the length its headers fix, what came of it,
        // and whether this side ended the transfer at that length.
        std::optional<std::int64_t> tamanho {};
        std::int64_t recebidos = 0;
        bool completo = false;
    };

    void falhar(Transferencia& t, std::exception_ptr falha)
    {
        if (!t.falha)
            t.falha = std::move(falha);
    }

    // The end of one response's headers: follow it, deliver it, or fail.
    // False ends the transfer.
    bool fim_dos_cabecalhos(Transferencia& t)
    {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status < 200)
            return true;
        if (julgar_resposta(status, t.cabecalhos, t.redirecionamentos) == Desfecho::redirecionar) {
            char* atual = nullptr;
            curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &atual);
            verificar_redirecionamento(atual ? atual : "", t.cabecalhos.location(), t.pedido.rebaixamento);
            ++t.redirecionamentos;
            return true; // libcurl follows it
        }
        t.cabecalho_entregue = true;
        t.tamanho = tamanho_do_corpo(status, t.cabecalhos);
        const auto& content_length = t.cabecalhos.content_length();
        t.ao_cabecalho(CabecalhoResposta {status, content_length, tamanho_anunciado(content_length)});
        if (t.tamanho == 0) {
            t.completo = true;
            return false;
        }
        return true;
    }

    // Called for every header line of every response, redirections included.
    std::size_t ao_linha_de_cabecalho(char* dados, std::size_t, std::size_t n, void* contexto)
    {
        auto& t = *static_cast<Transferencia*>(contexto);
        t.espera.recebeu();
        // Trailers of a chunked body come here too, after the body has begun.
        if (t.cabecalho_entregue)
            return n;
        try {
            if (t.nova_resposta)
                t.cabecalhos = CabecalhosLidos();
            const std::string_view linha(dados, n);
            t.cabecalhos.linha(linha);
            t.nova_resposta = linha == "\r\n" || linha == "\n";
            if (t.nova_resposta && !fim_dos_cabecalhos(t))
                return 0;
        } catch (...) {
            falhar(t, std::current_exception());
            return 0;
        }
        return n;
    }

    std::size_t ao_dados(char* dados, std::size_t, std::size_t n, void* contexto)
    {
        auto& t = *static_cast<Transferencia*>(contexto);
        t.espera.recebeu();
        if (t.falha)
            return 0;
        if (!t.cabecalho_entregue)
            return n; // the body of a response that is not the final one
        // libcurl is told to ignore Content-Length (it refuses forms that
        // announce no size), so the announced end is kept here.
        std::size_t util = n;
        if (t.tamanho)
            util = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), *t.tamanho - t.recebidos));
        try {
            // libcurl keeps to CURLOPT_BUFFERSIZE, but the bound is a promise of ours.
            for (std::size_t feito = 0; feito < util; feito += t.bloco)
                t.ao_bloco(std::span<const char>(dados + feito, std::min(t.bloco, util - feito)));
        } catch (...) {
            falhar(t, std::current_exception());
            return 0;
        }
        t.recebidos += static_cast<std::int64_t>(util);
        if (t.tamanho && t.recebidos >= *t.tamanho) {
            t.completo = true;
            return 0;
        }
        return n;
    }

    int ao_abrir_soquete(void* contexto, curl_socket_t soquete, curlsocktype)
    {
        static_cast<Transferencia*>(contexto)->soquetes.push_back(soquete);
        return CURL_SOCKOPT_OK;
    }

    int ao_fechar_soquete(void* contexto, curl_socket_t soquete)
    {
        auto& soquetes = static_cast<Transferencia*>(contexto)->soquetes;
        soquetes.erase(std::remove(soquetes.begin(), soquetes.end(), soquete), soquetes.end());
        return ::close(soquete);
    }

    // Bytes waiting on a socket that libcurl has not read yet: part of a
    // header line, of a chunk's size line or of the secure handshake.
    bool ha_bytes_por_ler(const Transferencia& t)
    {
        return std::any_of(t.soquetes.begin(), t.soquetes.end(), [](curl_socket_t s) {
            int n = 0;
            return ::ioctl(s, FIONREAD, &n) == 0 && n > 0;
        });
    }

    // The system's parser judges what the portable rules leave: no host is a
    // network failure, anything else it rejects an invalid address.
    void verificar_com_curl(const std::string& url)
    {
        std::unique_ptr<CURLU, LiberarUrl> partes(curl_url());
        if (!partes)
            throw std::bad_alloc();
        const CURLUcode codigo = curl_url_set(partes.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
        if (codigo == CURLUE_NO_HOST)
            throw FalhaRede(uma_linha("endereco sem servidor: " + url));
        if (codigo != CURLUE_OK)
            throw FalhaEnderecoInvalido(uma_linha("endereco invalido: " + url));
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
        definir(CURLOPT_MAXREDIRS, static_cast<long>(MAX_REDIRECIONAMENTOS));
        // The length is kept by ao_dados; libcurl's connect time-out would
        // bound the whole secure handshake, the loop bounds each wait in it.
        definir(CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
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
        definir(CURLOPT_SOCKOPTFUNCTION, &ao_abrir_soquete);
        definir(CURLOPT_SOCKOPTDATA, static_cast<void*>(&t));
        definir(CURLOPT_CLOSESOCKETFUNCTION, &ao_fechar_soquete);
        definir(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(&t));
    }

}

void http_get(const PedidoHttp& pedido,
    const std::function<void(const CabecalhoResposta&)>& ao_cabecalho,
    const std::function<void(std::span<const char>)>& ao_bloco)
{
    iniciar_curl();
    verificar_endereco(pedido.url);
    verificar_com_curl(pedido.url);

    Transferencia t {pedido, ao_cabecalho, ao_bloco, nullptr, std::max<std::size_t>(pedido.tamanho_bloco, 1),
        Espera(pedido.prazo)};
    // Declared after t: the handles close their sockets through its callback.
    std::unique_ptr<CURL, LiberarEasy> easy(curl_easy_init());
    std::unique_ptr<CURLM, LiberarMulti> multi(curl_multi_init());
    if (!easy || !multi)
        throw FalhaRede("a biblioteca de rede nao iniciou");
    t.easy = easy.get();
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
        const auto restante = t.espera.restante();
        if (restante.count() == 0) {
            esgotado = true;
            break;
        }
        codigo = curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(prazo_em_ms(restante)) + 1, nullptr);
        if (codigo != CURLM_OK) {
            curl_multi_remove_handle(multi.get(), easy.get());
            throw FalhaRede(curl_multi_strerror(codigo));
        }
        if (ha_bytes_por_ler(t))
            t.espera.recebeu();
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
        t.espera.esgotada();
    if (t.completo)
        return;
    if (resultado != CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        lancar(resultado, erro, status);
    }
    if (!t.cabecalho_entregue)
        throw FalhaRespostaMalformada("resposta sem cabecalhos");
    verificar_corpo_completo(t.recebidos, t.tamanho);
}

}
