#include "support/construtor_zip.h"

#include <zip.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "platform/utf8.h"
#include "support/pasta_temporaria.h"

namespace velmoria::teste {

namespace {
    constexpr std::uint32_t TIPO_LINK = 0120000;
    constexpr std::uint32_t TIPO_PASTA = 0040000;
    constexpr std::uint32_t TIPO_ARQUIVO = 0100000;
    constexpr time_t HORA_FIXA = 1767225600; // 2026-01-01T00:00:00Z

    [[noreturn]] void falhar(zip_t* zip, const std::string& passo)
    {
        throw std::runtime_error("construtor de zip: " + passo + ": " + zip_strerror(zip));
    }

    zip_int32_t metodo_zip(ConstrutorZip::Metodo metodo)
    {
        switch (metodo) {
        case ConstrutorZip::Metodo::guardar:
            return ZIP_CM_STORE;
        case ConstrutorZip::Metodo::bzip2:
            return ZIP_CM_BZIP2;
        case ConstrutorZip::Metodo::comprimir:
            break;
        }
        return ZIP_CM_DEFLATE;
    }
}

ConstrutorZip& ConstrutorZip::arquivo(std::string nome, std::string dados, std::optional<std::uint32_t> modo, Metodo metodo)
{
    Membro m;
    m.nome = std::move(nome);
    m.dados = std::move(dados);
    m.metodo = metodo;
    if (modo)
        m.modo_unix = TIPO_ARQUIVO | *modo;
    return membro(std::move(m));
}

ConstrutorZip& ConstrutorZip::pasta(std::string nome, std::optional<std::uint32_t> modo)
{
    Membro m;
    m.nome = std::move(nome);
    if (!m.nome.ends_with('/'))
        m.nome += '/';
    m.pasta = true;
    if (modo)
        m.modo_unix = TIPO_PASTA | *modo;
    return membro(std::move(m));
}

ConstrutorZip& ConstrutorZip::link(std::string nome, std::string alvo)
{
    Membro m;
    m.nome = std::move(nome);
    m.dados = std::move(alvo);
    m.metodo = Metodo::guardar;
    m.modo_unix = TIPO_LINK | 0777;
    return membro(std::move(m));
}

ConstrutorZip& ConstrutorZip::membro(Membro membro)
{
    m_membros.push_back(std::move(membro));
    return *this;
}

void ConstrutorZip::gravar(const std::filesystem::path& destino) const
{
    int erro = 0;
    // libzip takes a UTF-8 name on every system (on Windows it widens it itself).
    zip_t* zip = zip_open(texto_utf8(destino).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!zip)
        throw std::runtime_error("construtor de zip: nao abriu " + texto_utf8(destino));
    try {
        for (const auto& m : m_membros) {
            const zip_flags_t codificacao = m.nome_cp437 ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8;
            zip_int64_t indice;
            if (m.pasta) {
                indice = zip_dir_add(zip, m.nome.c_str(), codificacao);
            } else {
                // The data lives in m_membros until zip_close below.
                zip_source_t* fonte = zip_source_buffer(zip, m.dados.data(), m.dados.size(), 0);
                if (!fonte)
                    falhar(zip, m.nome);
                indice = zip_file_add(zip, m.nome.c_str(), fonte, codificacao);
                if (indice < 0)
                    zip_source_free(fonte);
            }
            if (indice < 0)
                falhar(zip, m.nome);
            const auto i = static_cast<zip_uint64_t>(indice);
            if (!m.pasta && zip_set_file_compression(zip, i, metodo_zip(m.metodo), 0) != 0)
                falhar(zip, m.nome);
            const bool gravou_atributos = m.modo_unix
                ? zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, *m.modo_unix << 16) == 0
                : zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_DOS, m.pasta ? 0x10 : 0) == 0;
            if (!gravou_atributos)
                falhar(zip, m.nome);
            // A fixed time keeps an archive built twice from the same members identical byte for byte.
            if (zip_file_set_mtime(zip, i, HORA_FIXA, 0) != 0)
                falhar(zip, m.nome);
            if (!m.senha.empty() && zip_file_set_encryption(zip, i, ZIP_EM_AES_256, m.senha.c_str()) != 0)
                falhar(zip, m.nome);
        }
    } catch (...) {
        zip_discard(zip);
        throw;
    }
    if (zip_close(zip) != 0) {
        const std::string texto = zip_strerror(zip);
        zip_discard(zip);
        throw std::runtime_error("construtor de zip: " + texto);
    }
}

namespace {

    std::uint32_t ler32(const std::string& b, std::size_t p)
    {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(p)))
            | static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(p + 1))) << 8
            | static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(p + 2))) << 16
            | static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(p + 3))) << 24;
    }
    std::uint16_t ler16(const std::string& b, std::size_t p)
    {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(b.at(p)) | static_cast<unsigned char>(b.at(p + 1)) << 8);
    }
    void escrever32(std::string& b, std::size_t p, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.at(p + i) = static_cast<char>(v >> (8 * i));
    }
    void escrever16(std::string& b, std::size_t p, std::uint16_t v)
    {
        b.at(p) = static_cast<char>(v);
        b.at(p + 1) = static_cast<char>(v >> 8);
    }

    // Offsets of the member's central and local headers.
    struct Cabecalhos {
        std::size_t central;
        std::size_t local;
    };

    // Finds the member by its stored name through the end-of-central-directory
    // record and lets alterar change the bytes, then writes them back.
    void alterar_membro(const std::filesystem::path& arquivo, const std::string& nome,
        const std::function<void(std::string&, Cabecalhos)>& alterar)
    {
        std::string b = ler_arquivo(arquivo);
        const std::string assinatura_fim("PK\x05\x06", 4);
        const auto fim = b.rfind(assinatura_fim);
        if (fim == std::string::npos)
            throw std::runtime_error("construtor de zip: sem diretorio central");
        const std::uint16_t membros = ler16(b, fim + 10);
        std::size_t p = ler32(b, fim + 16);
        for (std::uint16_t i = 0; i < membros; ++i) {
            if (ler32(b, p) != 0x02014b50)
                throw std::runtime_error("construtor de zip: diretorio central estranho");
            const std::uint16_t n = ler16(b, p + 28), extra = ler16(b, p + 30), comentario = ler16(b, p + 32);
            if (b.compare(p + 46, n, nome) == 0 && n == nome.size()) {
                alterar(b, Cabecalhos {p, ler32(b, p + 42)});
                escrever_arquivo(arquivo, b);
                return;
            }
            p += 46u + n + extra + comentario;
        }
        throw std::runtime_error("construtor de zip: sem membro " + nome);
    }

}

void corromper_crc(const std::filesystem::path& arquivo, const std::string& nome)
{
    alterar_membro(arquivo, nome, [](std::string& b, Cabecalhos h) {
        const std::uint32_t crc = ler32(b, h.central + 16) ^ 0x5a5a5a5au;
        escrever32(b, h.central + 16, crc);
        escrever32(b, h.local + 14, crc);
    });
}

void corromper_dados(const std::filesystem::path& arquivo, const std::string& nome)
{
    alterar_membro(arquivo, nome, [](std::string& b, Cabecalhos h) {
        const std::uint32_t tamanho = ler32(b, h.central + 20);
        if (tamanho == 0)
            throw std::runtime_error("construtor de zip: membro sem dados");
        const std::size_t dados = h.local + 30 + ler16(b, h.local + 26) + ler16(b, h.local + 28);
        b.at(dados + tamanho / 2) ^= 0x5a;
    });
}

void trocar_metodo(const std::filesystem::path& arquivo, const std::string& nome, std::uint16_t metodo)
{
    alterar_membro(arquivo, nome, [metodo](std::string& b, Cabecalhos h) {
        escrever16(b, h.central + 10, metodo);
        escrever16(b, h.local + 8, metodo);
    });
}

}
