#include "http_regras.h"

#include "platform/falhas.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace velmoria::plataforma {

namespace {

    char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

    bool comeca_com_sem_caixa(std::string_view texto, std::string_view prefixo)
    {
        return texto.size() >= prefixo.size()
            && std::equal(prefixo.begin(), prefixo.end(), texto.begin(),
                [](char a, char b) { return minuscula(a) == minuscula(b); });
    }

    bool esquema_servido(std::string_view esquema) { return esquema == "http" || esquema == "https"; }

    bool e_redirecionamento(long status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    [[noreturn]] void falhar_status(long status)
    {
        throw FalhaStatusHttp("o servidor respondeu com o status HTTP " + std::to_string(status), status);
    }

}

std::string uma_linha(std::string texto)
{
    for (auto& c : texto)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return texto;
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

std::string esquema_de(std::string_view referencia)
{
    // "scheme:" at the start, as RFC 3986 spells a scheme.
    const auto dois_pontos = referencia.find(':');
    if (dois_pontos == std::string_view::npos || dois_pontos == 0)
        return {};
    std::string esquema;
    for (std::size_t i = 0; i < dois_pontos; ++i) {
        const char c = referencia[i];
        const bool letra = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool outro = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letra && (i == 0 || !outro))
            return {};
        esquema += minuscula(c);
    }
    return esquema;
}

void verificar_endereco(const std::string& url)
{
    const std::string esquema = esquema_de(url);
    if (esquema.empty())
        throw FalhaEnderecoInvalido(uma_linha("endereco sem esquema: " + url));
    // A blank or a control character would go out as it is, or split the
    // request line.
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; }))
        throw FalhaEnderecoInvalido(uma_linha("endereco invalido: " + url));
    if (!esquema_servido(esquema))
        throw FalhaRede("protocolo nao suportado: " + esquema);
}

void CabecalhosLidos::linha(std::string_view linha)
{
    m_bytes += linha.size();
    if (m_bytes > LIMITE_CABECALHOS)
        throw FalhaRespostaMalformada("cabecalhos de resposta grandes demais");
    if (comeca_com_sem_caixa(linha, "content-length:"))
        m_content_length = aparar(linha.substr(15));
    else if (comeca_com_sem_caixa(linha, "location:"))
        m_location = aparar(linha.substr(9));
    else if (comeca_com_sem_caixa(linha, "transfer-encoding:"))
        m_transfer_encoding = true;
}

Desfecho julgar_resposta(long status, const CabecalhosLidos& cabecalhos, int redirecionamentos_feitos)
{
    if (status < 100 || status > 599)
        throw FalhaRespostaMalformada("linha de status invalida (" + std::to_string(status) + ")");
    if (e_redirecionamento(status) && !cabecalhos.location().empty()) {
        if (redirecionamentos_feitos >= MAX_REDIRECIONAMENTOS)
            throw FalhaStatusHttp("redirecionamentos demais (HTTP " + std::to_string(status) + ")", status);
        return Desfecho::redirecionar;
    }
    if (status < 200 || status > 299)
        falhar_status(status);
    tamanho_anunciado(cabecalhos.content_length());
    return Desfecho::entregar;
}

void verificar_redirecionamento(std::string_view atual, std::string_view destino, Rebaixamento rebaixamento)
{
    const std::string de = esquema_de(atual);
    std::string para = esquema_de(destino);
    if (para.empty())
        para = de;
    if (!esquema_servido(para))
        throw FalhaRede(uma_linha("redirecionamento para um protocolo nao suportado: " + para));
    if (rebaixamento == Rebaixamento::recusado && de == "https" && para == "http")
        throw FalhaRede(uma_linha("redirecionamento de https para http recusado: " + std::string(destino)));
}

std::optional<std::int64_t> tamanho_anunciado(const std::optional<std::string>& valor)
{
    if (!valor)
        return std::nullopt;
    const std::string texto = aparar(*valor);
    std::string_view digitos = texto;
    const bool negativo = digitos.starts_with('-');
    if (negativo || digitos.starts_with('+'))
        digitos.remove_prefix(1);
    if (texto.empty())
        return std::nullopt;
    // HTTP/1.1 calls any other framing invalid: refused, not guessed at.
    if (digitos.empty() || digitos.find_first_not_of("0123456789") != std::string_view::npos)
        throw FalhaRespostaMalformada(uma_linha("Content-Length invalido: " + texto));
    if (negativo)
        return std::nullopt;
    std::int64_t tamanho = 0;
    const auto [fim, erro] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), tamanho);
    if (erro != std::errc() || fim != digitos.data() + digitos.size())
        return std::nullopt;
    return tamanho;
}

std::optional<std::int64_t> tamanho_do_corpo(long status, const CabecalhosLidos& cabecalhos)
{
    if (status == 204)
        return 0;
    if (cabecalhos.transfer_encoding())
        return std::nullopt;
    return tamanho_anunciado(cabecalhos.content_length());
}

void verificar_corpo_completo(std::int64_t recebidos, std::optional<std::int64_t> tamanho)
{
    if (tamanho && recebidos < *tamanho)
        throw FalhaRespostaMalformada(
            "resposta incompleta: " + std::to_string(recebidos) + " de " + std::to_string(*tamanho) + " bytes");
}

Espera::Espera(std::chrono::milliseconds prazo)
    : m_prazo(prazo)
    , m_ultimo(std::chrono::steady_clock::now())
{
}

void Espera::recebeu() { m_ultimo = std::chrono::steady_clock::now(); }

std::chrono::milliseconds Espera::restante() const
{
    const auto passado
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_ultimo);
    return std::max(m_prazo - passado, std::chrono::milliseconds::zero());
}

void Espera::esgotada() const { throw FalhaRede(texto_prazo_esgotado(m_prazo)); }

unsigned long prazo_em_ms(std::chrono::milliseconds prazo)
{
    return static_cast<unsigned long>(std::clamp<std::chrono::milliseconds::rep>(prazo.count(), 1, 0x7FFFFFFF));
}

std::string texto_prazo_esgotado(std::chrono::milliseconds prazo)
{
    const auto ms = prazo.count();
    return "nenhuma resposta do servidor em " + (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms");
}

std::string texto_codigo_winhttp(unsigned long codigo)
{
    // WinHTTP's numbers (winhttp.h: WINHTTP_ERROR_BASE 12000 and up).
    static constexpr std::pair<unsigned long, const char*> TEXTOS[] = {
        {12002, "tempo de espera esgotado"},
        {12007, "o nome do servidor nao foi encontrado"},
        {12029, "nao foi possivel conectar ao servidor"},
        {12030, "a conexao com o servidor foi interrompida"},
        {12037, "o certificado do servidor esta vencido ou ainda nao e valido"},
        {12038, "o certificado do servidor e de outro nome"},
        {12044, "o servidor pediu um certificado do cliente"},
        {12045, "o certificado do servidor e de uma autoridade nao confiavel"},
        {12057, "nao foi possivel verificar se o certificado do servidor foi revogado"},
        {12152, "resposta invalida do servidor"},
        {12157, "erro no canal seguro"},
        {12169, "o certificado do servidor e invalido"},
        {12170, "o certificado do servidor foi revogado"},
        {12175, "falha no canal seguro"},
    };
    for (const auto& [numero, texto] : TEXTOS)
        if (numero == codigo)
            return texto;
    return {};
}

}
