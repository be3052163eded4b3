// A stand-in for the game: started by the launcher, it writes jogo_iniciado.txt
// into its working folder with that folder, its argument count and the bytes of
// the server_config.txt it found there, prints one line, and ends.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char**)
{
    namespace fs = std::filesystem;
    std::error_code erro;
    const fs::path pasta = fs::current_path(erro);
    std::string config = "(ausente)";
    bool tem_config = false;
    if (std::ifstream arquivo { "server_config.txt", std::ios::binary }) {
        config.assign(std::istreambuf_iterator<char>(arquivo), {});
        tem_config = true;
    }
    std::ofstream registro("jogo_iniciado.txt", std::ios::binary | std::ios::trunc);
    const auto u8 = pasta.u8string();
    registro << "pasta=" << std::string(u8.begin(), u8.end()) << "\n"
             << "argumentos=" << (argc - 1) << "\n"
             << "server_config=" << (tem_config ? "presente" : "ausente") << "\n"
             << "---\n"
             << (tem_config ? config : std::string());
    registro.close();
    std::printf("Velmoria (substituto) iniciado em %s\n", std::string(u8.begin(), u8.end()).c_str());
    return registro ? 0 : 1;
}
