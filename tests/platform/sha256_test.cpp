#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmoria {
namespace {

    std::string hex(const std::array<unsigned char, 32>& resumo)
    {
        static constexpr char digitos[] = "0123456789abcdef";
        std::string texto;
        for (const unsigned char b : resumo) {
            texto += digitos[b >> 4];
            texto += digitos[b & 15];
        }
        return texto;
    }

    // Feeds the bytes in pieces of `pedaco` (0: at once).
    std::string resumo(const std::string& dados, std::size_t pedaco = 0)
    {
        plataforma::Sha256 sha;
        if (pedaco == 0)
            pedaco = std::max<std::size_t>(dados.size(), 1);
        for (std::size_t i = 0; i < dados.size(); i += pedaco) {
            const auto n = std::min(pedaco, dados.size() - i);
            sha.atualizar(std::as_bytes(std::span(dados.data() + i, n)));
        }
        return hex(sha.finalizar());
    }

    std::string padrao(std::size_t n)
    {
        std::string s(n, '\0');
        for (std::size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>((i * 7 + 3) % 251);
        return s;
    }

    // Digests share what the system keeps for the algorithm: two alive at once
    // on each of many threads, fed in turns, each still gives its own result.
    TEST(Sha256, MuitosResumosAoMesmoTempoEmVariasThreads)
    {
        const std::string a(1000000, 'a');
        const std::string p = padrao(1048577);
        std::vector<std::pair<std::string, std::string>> obtidos(12);
        std::vector<std::thread> threads;
        for (auto& par : obtidos) {
            threads.emplace_back([&] {
                plataforma::Sha256 x;
                plataforma::Sha256 y;
                for (std::size_t i = 0; i < p.size(); i += 4093) {
                    if (i < a.size())
                        x.atualizar(std::as_bytes(std::span(a.data() + i, std::min<std::size_t>(4093, a.size() - i))));
                    y.atualizar(std::as_bytes(std::span(p.data() + i, std::min<std::size_t>(4093, p.size() - i))));
                }
                par = { hex(x.finalizar()), hex(y.finalizar()) };
            });
        }
        for (auto& t : threads)
            t.join();
        for (const auto& [x, y] : obtidos) {
            EXPECT_EQ(x, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
            EXPECT_EQ(y, "e42cda7f3d5f4472e6a826c1ae97c1d3933ba23ef486e8df5814889b7af6f7c4");
        }
    }

    TEST(Sha256, VetoresConhecidosEmQualquerCorteDaEntrada)
    {
        const struct {
            std::string dados;
            const char* esperado;
        } casos[] = {
            {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
            {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
            {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
            {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
            {padrao(1048576), "1ac437f476c488acba4000af7ae89ef53f7ffbeef2e937850985f5ceb8b5ae6f"},
            {padrao(1048577), "e42cda7f3d5f4472e6a826c1ae97c1d3933ba23ef486e8df5814889b7af6f7c4"},
        };
        for (const auto& caso : casos) {
            for (const std::size_t pedaco : {0, 1, 63, 64, 65, 1048576}) {
                if (pedaco == 1 && caso.dados.size() > 100000)
                    continue;
                SCOPED_TRACE(std::to_string(caso.dados.size()) + " bytes em pedacos de " + std::to_string(pedaco));
                EXPECT_EQ(resumo(caso.dados, pedaco), caso.esperado);
            }
        }
    }

}
}
