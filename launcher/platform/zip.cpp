#include "platform/zip.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/arquivos.h"
#include "platform/falhas.h"
#include "platform/utf8.h"
#include "zip_abrir.h"

namespace velmoria::plataforma {

namespace {

    constexpr std::uint32_t TIPO = 0170000;
    constexpr std::uint32_t TIPO_PASTA = 0040000;
    constexpr std::uint32_t TIPO_LINK = 0120000;
    constexpr std::uint32_t MODO_ARQUIVO = 0644;

    // Large reads and writes: extraction is the hot path of an update.
    constexpr std::size_t BLOCO = 1 << 20;

    bool separador(char c) { return c == '/' || c == '\\'; }

    // The bytes of a drive opening the part ("C:"), 0 when there is none. When a
    // path is joined, Windows takes any one UTF-16 unit followed by ':' for a
    // drive ("1:" and "\xC3\xA9:" as much as "C:"), and a drive met in the middle
    // replaces everything joined before it, so no part may keep one.
    std::size_t tamanho_da_unidade(std::string_view parte)
    {
        if (parte.empty())
            return 0;
        const auto primeiro = caractere_utf8(parte, 0);
        // A four-byte sequence is two UTF-16 units: a ':' after it comes third.
        if (primeiro.ponto > 0xFFFF)
            return 0;
        const std::size_t n = primeiro.bytes;
        return parte.size() > n && parte[n] == ':' ? n + 1 : 0;
    }

    struct FecharZip {
        void operator()(zip_t* z) const { zip_discard(z); }
    };
    struct FecharMembro {
        void operator()(zip_file_t* f) const { zip_fclose(f); }
    };

    // The Unix st_mode a Unix tool recorded for the member; 0 when none was recorded.
    std::uint32_t modo_unix(zip_t* zip, zip_uint64_t indice)
    {
        zip_uint8_t sistema = 0;
        zip_uint32_t atributos = 0;
        if (zip_file_get_external_attributes(zip, indice, 0, &sistema, &atributos) != 0 || sistema != ZIP_OPSYS_UNIX)
            return 0;
        return atributos >> 16;
    }

    // Folders known to exist during one extraction, so members of one folder do not
    // ask the file system again for each file.
    class Pastas {
    public:
        explicit Pastas(std::filesystem::path raiz)
            : m_raiz(std::move(raiz))
        {
            garantir(m_raiz);
        }

        void garantir(const std::filesystem::path& pasta)
        {
            if (m_conhecidas.contains(pasta.native()))
                return;
            std::error_code erro;
            std::filesystem::create_directories(pasta, erro);
            // create_directories reports no error for an existing folder, and a
            // file in the way shows up as one here.
            if (erro || !std::filesystem::is_directory(pasta, erro))
                throw FalhaArquivo(texto_utf8(pasta) + ": " + (erro ? erro.message() : "nao e uma pasta"));
            for (auto p = pasta; m_conhecidas.insert(p.native()).second && p != m_raiz && p.has_relative_path();)
                p = p.parent_path();
        }

    private:
        std::filesystem::path m_raiz;
        std::unordered_set<std::filesystem::path::string_type> m_conhecidas;
    };

    void extrair_arquivo(zip_t* zip, zip_uint64_t indice, const std::string& nome, const std::filesystem::path& alvo,
        std::uint32_t modo, const std::filesystem::path& pasta_temporaria, std::vector<char>& bloco)
    {
        std::unique_ptr<zip_file_t, FecharMembro> membro(zip_fopen_index(zip, indice, 0));
        if (!membro)
            lancar_erro_zip(zip_get_error(zip), nome);
        ArquivoNovo saida(alvo, pasta_temporaria);
        for (;;) {
            const zip_int64_t lidos = zip_fread(membro.get(), bloco.data(), bloco.size());
            if (lidos < 0)
                lancar_erro_zip(zip_file_get_error(membro.get()), nome);
            if (lidos == 0)
                break; // libzip checks the CRC on reaching the end
            saida.escrever(std::span<const char>(bloco.data(), static_cast<std::size_t>(lidos)));
        }
        saida.concluir(modo, Durabilidade::comum);
    }

    struct Membro {
        zip_uint64_t indice;
        std::string nome; // for failure texts: the archive's file name and the member's
        std::filesystem::path alvo;
        std::uint32_t modo;
    };

    // Inflating and writing the files is most of an update's time, and each file
    // stands alone once its folder exists: a few threads share the work, each with
    // its own handle on the archive (a libzip archive is not for two threads).
    // Members are handed out in archive order and no new one is taken after a
    // failure, so the failure reported is the one extraction in order would meet.
    void extrair_arquivos(const std::filesystem::path& arquivo, zip_t* zip, const std::vector<Membro>& arquivos,
        const std::filesystem::path& pasta_temporaria)
    {
        constexpr unsigned MAXIMO_TRABALHADORES = 4;
        constexpr std::size_t MEMBROS_POR_TRABALHADOR = 8;
        const unsigned nucleos = std::max(1u, std::thread::hardware_concurrency());
        const auto trabalhadores = static_cast<unsigned>(std::min<std::size_t>(
            { MAXIMO_TRABALHADORES, nucleos, std::max<std::size_t>(1, arquivos.size() / MEMBROS_POR_TRABALHADOR) }));

        std::atomic<std::size_t> proximo { 0 };
        std::atomic<bool> parar { false };
        std::mutex trava;
        std::size_t primeira_falha = arquivos.size();
        std::exception_ptr falha;

        const auto anotar = [&](std::size_t i, std::exception_ptr e) {
            parar = true;
            std::lock_guard guarda(trava);
            if (!falha || i < primeira_falha) {
                primeira_falha = i;
                falha = std::move(e);
            }
        };
        const auto trabalhar = [&](zip_t* proprio) noexcept {
            try {
                std::vector<char> bloco(BLOCO);
                while (!parar.load(std::memory_order_relaxed)) {
                    const std::size_t i = proximo.fetch_add(1);
                    if (i >= arquivos.size())
                        break;
                    const Membro& m = arquivos[i];
                    try {
                        extrair_arquivo(proprio, m.indice, m.nome, m.alvo, m.modo, pasta_temporaria, bloco);
                    } catch (...) {
                        anotar(i, std::current_exception());
                    }
                }
            } catch (...) {
                anotar(arquivos.size(), std::current_exception());
            }
        };

        // The helpers' handles are opened here, one after the other: libzip's
        // opening converts times through the C library's time zone state. One that
        // cannot be opened, or a thread that cannot start, only means fewer helpers.
        std::vector<std::unique_ptr<zip_t, FecharZip>> abertos;
        for (unsigned t = 1; t < trabalhadores; ++t) {
            try {
                abertos.emplace_back(abrir_zip(arquivo));
            } catch (const Falha&) {
                break;
            }
        }
        std::vector<std::thread> auxiliares;
        for (auto& aberto : abertos) {
            try {
                auxiliares.emplace_back(trabalhar, aberto.get());
            } catch (const std::system_error&) {
                break;
            }
        }
        trabalhar(zip);
        for (auto& a : auxiliares)
            a.join();
        if (falha)
            std::rethrow_exception(falha);
    }

}

void lancar_erro_zip(zip_error_t* erro, std::string_view onde)
{
    const int codigo = zip_error_code_zip(erro);
    std::string texto = std::string(onde) + ": " + zip_error_strerror(erro);
    zip_error_fini(erro);
    switch (codigo) {
    case ZIP_ER_MEMORY:
        throw std::bad_alloc();
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        throw FalhaMetodoZip(texto);
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME:
    case ZIP_ER_REMOVE:
        throw FalhaArquivo(texto);
    default:
        throw FalhaZip(texto);
    }
}

std::optional<std::filesystem::path> caminho_membro_seguro(std::string_view nome)
{
    std::vector<std::string_view> partes;
    for (std::size_t inicio = 0; inicio <= nome.size();) {
        std::size_t fim = inicio;
        while (fim < nome.size() && !separador(nome[fim]))
            ++fim;
        partes.push_back(nome.substr(inicio, fim - inicio));
        inicio = fim + 1;
    }

    std::size_t primeira = 0;
    if (nome.size() >= 2 && separador(nome[0]) && separador(nome[1])) {
        // "\\server\share\..." (and "\\?\C:\..."): the server and share are the drive.
        primeira = 2;
        for (int drive = 0; drive < 2 && primeira < partes.size();)
            if (!partes[primeira++].empty())
                ++drive;
    }

    std::filesystem::path caminho;
    for (std::size_t i = primeira; i < partes.size(); ++i) {
        auto parte = partes[i];
        // "C:\x", the drive-relative "C:x", and "a/C:x" or "a/C:D:x" further on.
        while (const auto unidade = tamanho_da_unidade(parte))
            parte.remove_prefix(unidade);
        if (parte.empty() || parte == "." || parte == "..")
            continue;
        caminho /= caminho_utf8(parte);
    }
    if (caminho.empty())
        return std::nullopt;
    return caminho;
}

void extrair_zip(const std::filesystem::path& arquivo, const std::filesystem::path& destino,
    const std::filesystem::path& pasta_temporaria)
{
    std::unique_ptr<zip_t, FecharZip> zip(abrir_zip(arquivo));
    Pastas pastas(destino);
    // Folder modes go on at the end: a read-only folder would refuse its own files.
    std::vector<std::pair<std::filesystem::path, std::uint32_t>> modos_de_pastas;
    std::vector<Membro> arquivos;
    // Where each target path stands in arquivos: a name that comes again replaces
    // the earlier member, as writing them one after the other would.
    std::unordered_map<std::filesystem::path::string_type, std::size_t> por_alvo;

    // First the names and the folders, in archive order, on this thread; then the
    // files, which no longer depend on one another.
    const zip_int64_t membros = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < membros; ++i) {
        const auto indice = static_cast<zip_uint64_t>(i);
        // ZIP_FL_ENC_GUESS gives UTF-8, converting names recorded in CP437.
        const char* nome_bruto = zip_get_name(zip.get(), indice, ZIP_FL_ENC_GUESS);
        if (!nome_bruto)
            lancar_erro_zip(zip_get_error(zip.get()), texto_utf8(arquivo));
        const std::string nome = nome_bruto;
        const auto relativo = caminho_membro_seguro(nome);
        if (!relativo)
            continue;
        auto alvo = destino / *relativo;
        const std::uint32_t modo = modo_unix(zip.get(), indice);

        if (separador(nome.back()) || (modo & TIPO) == TIPO_PASTA) {
            pastas.garantir(alvo);
            if (modo & 0777)
                modos_de_pastas.emplace_back(alvo, modo);
            continue;
        }
        pastas.garantir(alvo.parent_path());
        // A link member becomes a plain file holding the link's target; its 0777 means nothing.
        const bool com_modo = (modo & 0777) != 0 && (modo & TIPO) != TIPO_LINK;
        Membro membro { indice, texto_utf8(arquivo.filename()) + ": " + nome, std::move(alvo), com_modo ? modo : MODO_ARQUIVO };
        const auto [lugar, novo] = por_alvo.try_emplace(membro.alvo.native(), arquivos.size());
        if (novo)
            arquivos.push_back(std::move(membro));
        else
            arquivos[lugar->second] = std::move(membro);
    }
    extrair_arquivos(arquivo, zip.get(), arquivos, pasta_temporaria);
    for (auto it = modos_de_pastas.rbegin(); it != modos_de_pastas.rend(); ++it)
        aplicar_modo_pasta(it->first, it->second);
}

}
