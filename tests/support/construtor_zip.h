#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Real ZIP archives for tests, written with libzip, and the damage a test needs:
//
//     teste::ConstrutorZip()
//         .arquivo("Velmoria.exe", "binario", 0755)
//         .pasta("dados/")
//         .link("atalho", "../../fora")
//         .gravar(pasta / "codigo.zip");
//     teste::corromper_crc(pasta / "codigo.zip", "Velmoria.exe");
//
// Names are stored exactly as given (traversal forms such as "../x", "/etc/x",
// "C:\\x" included), as UTF-8 unless said otherwise.
namespace velmoria::teste {

class ConstrutorZip {
public:
    // comprimir is Deflate.
    enum class Metodo { guardar, comprimir, bzip2 };

    struct Membro {
        std::string nome;
        std::string dados;
        Metodo metodo = Metodo::comprimir;
        // The whole Unix st_mode (type and permission bits), recorded as by a
        // Unix tool; nullopt records none, as an archive made on Windows.
        std::optional<std::uint32_t> modo_unix;
        bool pasta = false;
        // The name is stored as these raw CP437 bytes, without the UTF-8 flag.
        bool nome_cp437 = false;
        // Encrypted with AES-256 under this password when not empty.
        std::string senha;
    };

    // A file member; modo is its permission bits (nullopt: no Unix mode at all).
    ConstrutorZip& arquivo(std::string nome, std::string dados, std::optional<std::uint32_t> modo = 0644,
        Metodo metodo = Metodo::comprimir);
    // A folder entry (a trailing '/' is added when missing).
    ConstrutorZip& pasta(std::string nome, std::optional<std::uint32_t> modo = 0755);
    // A symbolic-link member whose data is the link's target, as zip tools store one.
    ConstrutorZip& link(std::string nome, std::string alvo);
    // Any member.
    ConstrutorZip& membro(Membro membro);

    void gravar(const std::filesystem::path& destino) const;

private:
    std::vector<Membro> m_membros;
};

// Changes the CRC-32 recorded for the member, in its local and its central
// header alike, so its data no longer matches.
void corromper_crc(const std::filesystem::path& arquivo, const std::string& nome);
// Flips one byte in the middle of the member's stored data.
void corromper_dados(const std::filesystem::path& arquivo, const std::string& nome);
// Records another compression method for the member in both of its headers
// (98 = PPMd, 12 = bzip2, 6 = implode, ...), leaving its data as it was.
void trocar_metodo(const std::filesystem::path& arquivo, const std::string& nome, std::uint16_t metodo);

}
