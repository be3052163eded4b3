// The documents' parse: time against the number of keys of one object, and peak
// memory against the body's size. Prints figures; never fails on one.
//   velmoria_leitura_json                     both tables
//   velmoria_leitura_json --pico FORMA MIB    (child) parse one body of that shape

#include "update/json.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace velmoria;

// A manifest whose packages sit beside one ignored object of n keys.
std::string manifesto_com_chaves(std::size_t n)
{
    std::string texto = R"({"versao":"1","ignorado":{)";
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0)
            texto += ',';
        texto += "\"k";
        texto += std::to_string(i);
        texto += "\":";
        texto += std::to_string(i);
    }
    texto += R"(},"pacotes":{"codigo":{"sha256":")" + std::string(64, 'a') + R"(","url":"https://x/c.zip","arquivo":"c.zip"}}})";
    return texto;
}

// A body of about `bytes` in one of the shapes a hostile or huge document takes.
std::string corpo(const std::string& forma, std::size_t bytes)
{
    std::string texto;
    texto.reserve(bytes + 256);
    if (forma == "texto") {
        texto = "{\"versao\":\"";
        texto.append(bytes, 'x');
        texto += "\"}";
    } else if (forma == "chaves") {
        texto = "{\"ignorado\":{";
        for (std::size_t i = 0; texto.size() < bytes; ++i) {
            texto += i > 0 ? ",\"k" : "\"k";
            texto += std::to_string(i);
            texto += "\":1";
        }
        texto += "}}";
    } else if (forma == "pacotes") {
        texto = "{\"pacotes\":{";
        const std::string entrada = R"(":{"sha256":")" + std::string(64, 'a') + R"(","url":"https://cdn.example/p.zip","arquivo":"p.zip"})";
        for (std::size_t i = 0; texto.size() < bytes; ++i) {
            texto += i > 0 ? ",\"p" : "\"p";
            texto += std::to_string(i);
            texto += entrada;
        }
        texto += "}}";
    } else {
        texto = "[";
        for (std::size_t i = 0; texto.size() < bytes; ++i) {
            texto += i > 0 ? "," : "";
            texto += std::to_string(i % 1000);
        }
        texto += "]";
    }
    return texto;
}

double segundos_de_leitura(const std::string& texto)
{
    // Repeated until the total is long enough to read; the best single parse counts.
    double melhor = 1e300, total = 0;
    for (int vez = 0; vez < 5 && (vez == 0 || total < 0.5); ++vez) {
        const auto inicio = std::chrono::steady_clock::now();
        const auto valor = ler_json(texto);
        const std::chrono::duration<double> gasto = std::chrono::steady_clock::now() - inicio;
        if (!valor.is_object())
            std::cout << "  (o documento nao deu um objeto)\n";
        melhor = std::min(melhor, gasto.count());
        total += gasto.count();
    }
    return melhor;
}

void tabela_de_chaves()
{
    std::cout << "leitura_json: tempo por numero de chaves de um objeto ignorado\n";
    double anterior = 0;
    std::size_t chaves_anteriores = 0;
    for (const std::size_t n : { 10000, 40000, 160000 }) {
        const auto texto = manifesto_com_chaves(n);
        const double s = segundos_de_leitura(texto);
        std::printf("  %7zu chaves  %9zu bytes  %10.4f s  %8.1f ns/chave", n, texto.size(), s, s * 1e9 / static_cast<double>(n));
        if (anterior > 0)
            std::printf("  crescimento %.1fx para %.0fx chaves", s / anterior, static_cast<double>(n) / static_cast<double>(chaves_anteriores));
        std::printf("\n");
        std::fflush(stdout);
        anterior = s;
        chaves_anteriores = n;
    }
}

// Peak RSS of a child under /usr/bin/time -v, in KiB; 0 when it could not be read.
long pico_kib(const std::string& programa, const std::string& argumentos)
{
    char modelo[] = "/tmp/velmoria-leitura-json-XXXXXX";
    const int fd = mkstemp(modelo);
    if (fd < 0)
        return 0;
    close(fd);
    const std::string comando = "/usr/bin/time -v '" + programa + "' " + argumentos + " >/dev/null 2>'" + modelo + "'";
    const int status = std::system(comando.c_str());
    std::ifstream saida(modelo);
    std::string linha;
    long kib = 0;
    while (std::getline(saida, linha)) {
        const auto pos = linha.find("Maximum resident set size (kbytes): ");
        if (pos != std::string::npos)
            kib = std::atol(linha.c_str() + pos + 36);
    }
    std::remove(modelo);
    return status == 0 ? kib : 0;
}

void tabela_de_memoria(const std::string& programa)
{
    std::cout << "leitura_json: pico de memoria (/usr/bin/time -v) por forma do corpo\n";
    for (const char* forma : { "texto", "pacotes", "chaves", "numeros" }) {
        const std::size_t mib = 256;
        const long so_corpo = pico_kib(programa, std::string("--pico ") + forma + " " + std::to_string(mib) + " --so-corpo");
        const long com_leitura = pico_kib(programa, std::string("--pico ") + forma + " " + std::to_string(mib));
        if (so_corpo == 0 || com_leitura == 0) {
            std::printf("  %-8s %4zu MiB  (nao medido)\n", forma, mib);
            continue;
        }
        std::printf("  %-8s %4zu MiB  so o corpo %6ld MiB  com a leitura %6ld MiB  (%.1fx o corpo)\n", forma, mib, so_corpo / 1024,
            com_leitura / 1024, static_cast<double>(com_leitura) / (static_cast<double>(mib) * 1024.0));
        std::fflush(stdout);
    }
}

}

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--pico") {
        const auto texto = corpo(argv[2], std::stoul(argv[3]) << 20);
        if (argc >= 5)
            return texto.empty() ? 1 : 0;
        try {
            return ler_json(texto).is_discarded() ? 1 : 0;
        } catch (const std::exception& e) {
            std::cerr << e.what() << '\n';
            return 1;
        }
    }
    tabela_de_chaves();
    tabela_de_memoria(argv[0]);
    return 0;
}
