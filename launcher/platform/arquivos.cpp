#include "platform/arquivos.h"

#include "arquivos_sistema.h"
#include "platform/falhas.h"
#include "platform/utf8.h"

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace velmoria::plataforma {

namespace {

    // A name taken this often in a row means something else is wrong.
    constexpr int TENTATIVAS_DE_NOME = 100;

    // Sixteen hexadecimal digits, from a generator of each thread's own, so
    // threads and processes extracting at once do not meet on a name.
    std::string sufixo_aleatorio()
    {
        thread_local std::mt19937_64 gerador = [] {
            std::seed_seq semente {
                static_cast<std::uint64_t>(std::random_device {}()),
                static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
                static_cast<std::uint64_t>(std::hash<std::thread::id> {}(std::this_thread::get_id())),
            };
            return std::mt19937_64(semente);
        }();
        constexpr char DIGITOS[] = "0123456789abcdef";
        std::uint64_t valor = gerador();
        std::string sufixo(16, '0');
        for (auto& c : sufixo) {
            c = DIGITOS[valor & 0xF];
            valor >>= 4;
        }
        return sufixo;
    }

}

ArquivoNovo::ArquivoNovo(const std::filesystem::path& alvo, const std::filesystem::path& pasta_temporaria)
    : m_alvo(alvo)
{
    const auto pasta_do_alvo = alvo.has_parent_path() ? alvo.parent_path() : std::filesystem::path(".");
    const auto pasta = mesmo_volume(pasta_temporaria, pasta_do_alvo) ? pasta_temporaria : pasta_do_alvo;
    for (int tentativa = 1;; ++tentativa) {
        m_temporario = pasta / caminho_utf8(std::string(PREFIXO_TEMPORARIO) + sufixo_aleatorio());
        if (const auto arquivo = criar_exclusivo(m_temporario, m_alvo)) {
            m_arquivo = *arquivo;
            return;
        }
        if (tentativa == TENTATIVAS_DE_NOME)
            throw FalhaArquivo(texto_utf8(m_alvo) + ": nenhum nome livre para o arquivo temporario em " + texto_utf8(pasta));
    }
}

void ArquivoNovo::escrever(std::span<const char> dados)
{
    escrever_tudo(m_arquivo, dados, m_alvo);
}

void ArquivoGravado::escrever(std::span<const char> dados)
{
    escrever_tudo(m_arquivo, dados, m_caminho);
}

void substituir_arquivo(
    const std::filesystem::path& destino, std::string_view conteudo, const std::filesystem::path& pasta_temporaria)
{
    ArquivoNovo novo(destino, pasta_temporaria);
    novo.escrever(conteudo);
    novo.concluir(std::nullopt, Durabilidade::no_disco);
}

}
