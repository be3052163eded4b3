#include "platform/zip.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/arquivos.h"
#include "platform/falhas.h"
#include "platform/utf8.h"
#include "nomes.h"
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
    // libzip's opening converts times through the C library's time zone state,
    // which is not for two threads at once.
    std::mutex g_abertura;

    // The Unix st_mode a Unix tool recorded for the member; 0 when none was recorded.
    std::uint32_t modo_unix(zip_t* zip, zip_uint64_t indice)
    {
        zip_uint8_t sistema = 0;
        zip_uint32_t atributos = 0;
        if (zip_file_get_external_attributes(zip, indice, 0, &sistema, &atributos) != 0 || sistema != ZIP_OPSYS_UNIX)
            return 0;
        return atributos >> 16;
    }

    std::uint64_t le(const unsigned char* p, int bytes)
    {
        std::uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | p[i];
        return v;
    }

    // Exactly n bytes of the file from onde on, or false.
    bool ler_em(const LeituraZip& leitura, std::uint64_t onde, unsigned char* destino, std::size_t n)
    {
        int erro = 0;
        return leitura.ler(onde, destino, n, erro) == static_cast<std::int64_t>(n);
    }

    // A run of consecutive records of the central directory.
    struct Janela {
        std::uint64_t primeiro; // the archive's index of its first member
        std::uint64_t membros;
        std::uint64_t origem; // where its records start in the file
        std::uint64_t tamanho; // their bytes
    };

    // What the extraction reads of the archive's end and central directory itself:
    // where the members' records lie, so libzip can be given them a window at a
    // time. Only their framing is read here; every field of a member is libzip's.
    struct Diretorio {
        std::uint64_t inicio = 0; // where the central directory starts
        std::uint64_t membros = 0;
        std::uint64_t bytes = 0; // uncompressed, as recorded
        std::vector<Janela> janelas;
    };

    // A window holds at most this many members, compressed bytes and bytes of
    // records: few enough for a small handle, and for a large member to be a
    // thread's work of its own.
    constexpr std::uint64_t MEMBROS_POR_JANELA = 256;
    constexpr std::uint64_t COMPRIMIDOS_POR_JANELA = 1 << 20;
    constexpr std::uint64_t REGISTROS_POR_JANELA = 48 << 10;

    constexpr std::uint32_t ASSINATURA_FIM = 0x06054b50;
    constexpr std::uint32_t ASSINATURA_LOCALIZADOR = 0x07064b50;
    constexpr std::uint32_t ASSINATURA_FIM64 = 0x06064b50;
    constexpr std::uint32_t ASSINATURA_REGISTRO = 0x02014b50;
    constexpr std::size_t TAMANHO_FIM = 22;
    constexpr std::size_t TAMANHO_LOCALIZADOR = 20;
    constexpr std::size_t TAMANHO_FIM64 = 56;
    constexpr std::size_t TAMANHO_REGISTRO = 46;

    // The central directory cut into windows; nullopt for anything but one plain
    // end record closing the file over a directory that fills exactly the space
    // before it. Such an archive (damaged, or with a second end record in its
    // tail) is left whole to libzip, which reads it as it always does.
    std::optional<Diretorio> ler_diretorio(const LeituraZip& fonte)
    {
        const std::uint64_t tamanho_arquivo = fonte.tamanho();
        if (tamanho_arquivo < TAMANHO_FIM)
            return std::nullopt;
        // The tail in which libzip looks for the end record.
        const std::size_t cauda = static_cast<std::size_t>(std::min<std::uint64_t>(tamanho_arquivo, 0xFFFF + TAMANHO_FIM));
        const std::uint64_t inicio_cauda = tamanho_arquivo - cauda;
        std::vector<unsigned char> fim(cauda);
        if (!ler_em(fonte, inicio_cauda, fim.data(), cauda))
            return std::nullopt;
        std::optional<std::size_t> achado;
        for (std::size_t i = 0; i + 4 <= cauda; ++i)
            if (le(&fim[i], 4) == ASSINATURA_FIM) {
                if (achado)
                    return std::nullopt;
                achado = i;
            }
        if (!achado || *achado + TAMANHO_FIM > cauda)
            return std::nullopt;
        const unsigned char* e = &fim[*achado];
        if (*achado + TAMANHO_FIM + le(e + 20, 2) != cauda || le(e + 4, 2) != 0 || le(e + 6, 2) != 0
            || le(e + 8, 2) != le(e + 10, 2))
            return std::nullopt;
        Diretorio d;
        d.membros = le(e + 10, 2);
        std::uint64_t tamanho = le(e + 12, 4);
        d.inicio = le(e + 16, 4);
        std::uint64_t fim_registros = inicio_cauda + *achado;
        if (*achado >= TAMANHO_LOCALIZADOR && le(e - TAMANHO_LOCALIZADOR, 4) == ASSINATURA_LOCALIZADOR) {
            const unsigned char* l = e - TAMANHO_LOCALIZADOR;
            const std::uint64_t onde = le(l + 8, 8);
            std::array<unsigned char, TAMANHO_FIM64> z {};
            if (le(l + 4, 4) != 0 || le(l + 16, 4) != 1 || onde + TAMANHO_FIM64 != fim_registros - TAMANHO_LOCALIZADOR
                || !ler_em(fonte, onde, z.data(), z.size()) || le(&z[0], 4) != ASSINATURA_FIM64
                || le(&z[4], 8) != TAMANHO_FIM64 - 12 || le(&z[16], 4) != 0 || le(&z[20], 4) != 0
                || le(&z[24], 8) != le(&z[32], 8))
                return std::nullopt;
            // The short fields either agree or send the reader to the long ones.
            const std::uint64_t membros = le(&z[32], 8), tamanho64 = le(&z[40], 8), inicio = le(&z[48], 8);
            if ((d.membros != 0xFFFF && d.membros != membros) || (tamanho != 0xFFFFFFFF && tamanho != tamanho64)
                || (d.inicio != 0xFFFFFFFF && d.inicio != inicio))
                return std::nullopt;
            d.membros = membros;
            tamanho = tamanho64;
            d.inicio = inicio;
            fim_registros = onde;
        } else if (d.membros == 0xFFFF || tamanho == 0xFFFFFFFF || d.inicio == 0xFFFFFFFF) {
            return std::nullopt;
        }
        if (d.inicio > fim_registros || fim_registros - d.inicio != tamanho)
            return std::nullopt;

        // Large enough for the largest record (three 16-bit lengths past its start).
        std::vector<unsigned char> bloco(256 << 10);
        std::uint64_t bloco_inicio = 0, bloco_fim = 0;
        const auto pedir = [&](std::uint64_t onde, std::size_t n) -> const unsigned char* {
            if (onde < bloco_inicio || onde + n > bloco_fim) {
                if (n > tamanho - onde)
                    return nullptr;
                const auto quanto = static_cast<std::size_t>(std::min<std::uint64_t>(bloco.size(), tamanho - onde));
                if (!ler_em(fonte, d.inicio + onde, bloco.data(), quanto))
                    return nullptr;
                bloco_inicio = onde;
                bloco_fim = onde + quanto;
            }
            return bloco.data() + (onde - bloco_inicio);
        };
        std::uint64_t onde = 0;
        Janela atual { 0, 0, d.inicio, 0 };
        std::uint64_t comprimidos = 0;
        for (std::uint64_t i = 0; i < d.membros; ++i) {
            const unsigned char* r = pedir(onde, TAMANHO_REGISTRO);
            if (!r || le(r, 4) != ASSINATURA_REGISTRO)
                return std::nullopt;
            const std::uint64_t registro = TAMANHO_REGISTRO + le(r + 28, 2) + le(r + 30, 2) + le(r + 32, 2);
            if (registro > tamanho - onde)
                return std::nullopt;
            // A large member's sizes may stand in its extra field; the short
            // field then holds 0xFFFFFFFF, which counts as large all the same.
            const std::uint64_t comprimido = le(r + 20, 4);
            d.bytes += le(r + 24, 4);
            if (atual.membros > 0
                && (atual.membros == MEMBROS_POR_JANELA || comprimidos + comprimido > COMPRIMIDOS_POR_JANELA
                    || atual.tamanho + registro > REGISTROS_POR_JANELA)) {
                d.janelas.push_back(atual);
                atual = { i, 0, d.inicio + onde, 0 };
                comprimidos = 0;
            }
            ++atual.membros;
            atual.tamanho += registro;
            comprimidos += comprimido;
            onde += registro;
        }
        if (onde != tamanho)
            return std::nullopt;
        if (atual.membros > 0)
            d.janelas.push_back(atual);
        return d;
    }

    // The archive as libzip is shown it for one window: the file as it is up to
    // its central directory, then the window's records alone, then an end record
    // that names just those. Members' offsets point before the central directory,
    // so they hold unchanged. With inicio at the file's end and no records, it is
    // the file as it is.
    struct FonteJanela {
        const LeituraZip* leitura;
        std::uint64_t inicio; // where the records start, in the file and here alike
        std::uint64_t origem; // where the window's records start in the file
        std::uint64_t registros; // their bytes
        std::array<unsigned char, TAMANHO_FIM64 + TAMANHO_LOCALIZADOR + TAMANHO_FIM> fim {};
        std::size_t tamanho_fim = 0;
        std::uint64_t posicao = 0;
        zip_error_t erro;

        std::uint64_t tamanho() const { return inicio + registros + tamanho_fim; }

        void escrever_fim(std::uint64_t membros)
        {
            unsigned char* p = fim.data();
            const auto por = [&p](std::uint64_t v, int bytes) {
                for (int i = 0; i < bytes; ++i, v >>= 8)
                    *p++ = static_cast<unsigned char>(v & 0xFF);
            };
            const bool longo = inicio >= 0xFFFFFFFF || registros >= 0xFFFFFFFF || membros >= 0xFFFF;
            if (longo) {
                por(ASSINATURA_FIM64, 4), por(TAMANHO_FIM64 - 12, 8), por(45, 2), por(45, 2), por(0, 4), por(0, 4);
                por(membros, 8), por(membros, 8), por(registros, 8), por(inicio, 8);
                por(ASSINATURA_LOCALIZADOR, 4), por(0, 4), por(inicio + registros, 8), por(1, 4);
            }
            por(ASSINATURA_FIM, 4), por(0, 2), por(0, 2);
            por(longo ? 0xFFFF : membros, 2), por(longo ? 0xFFFF : membros, 2);
            por(longo ? 0xFFFFFFFF : registros, 4), por(longo ? 0xFFFFFFFF : inicio, 4), por(0, 2);
            tamanho_fim = static_cast<std::size_t>(p - fim.data());
        }

        zip_int64_t ler(unsigned char* saida, std::uint64_t n)
        {
            std::uint64_t lidos = 0;
            while (lidos < n && posicao < tamanho()) {
                std::uint64_t quanto = 0;
                if (posicao >= inicio + registros) {
                    const auto k = static_cast<std::size_t>(posicao - inicio - registros);
                    quanto = std::min<std::uint64_t>(n - lidos, tamanho_fim - k);
                    std::memcpy(saida + lidos, fim.data() + k, static_cast<std::size_t>(quanto));
                } else {
                    const bool nos_registros = posicao >= inicio;
                    quanto = std::min<std::uint64_t>(n - lidos, (nos_registros ? inicio + registros : inicio) - posicao);
                    const std::uint64_t real = nos_registros ? origem + (posicao - inicio) : posicao;
                    int codigo = 0;
                    const std::int64_t r = leitura->ler(real, saida + lidos, static_cast<std::size_t>(quanto), codigo);
                    if (r < 0) {
                        zip_error_set(&erro, ZIP_ER_READ, codigo);
                        return -1;
                    }
                    if (r == 0)
                        break; // the file became shorter under us; libzip reports it
                    quanto = static_cast<std::uint64_t>(r);
                }
                lidos += quanto;
                posicao += quanto;
            }
            return static_cast<zip_int64_t>(lidos);
        }

        static zip_int64_t chamada(void* estado, void* dados, zip_uint64_t n, zip_source_cmd_t comando)
        {
            auto* f = static_cast<FonteJanela*>(estado);
            switch (comando) {
            case ZIP_SOURCE_OPEN:
                f->posicao = 0;
                return 0;
            case ZIP_SOURCE_READ:
                return f->ler(static_cast<unsigned char*>(dados), n);
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, dados, n, &f->erro);
                if (!st)
                    return -1;
                zip_stat_init(st);
                st->size = f->tamanho();
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(*st);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&f->erro, dados, n);
            case ZIP_SOURCE_FREE:
                zip_error_fini(&f->erro);
                delete f;
                return 0;
            case ZIP_SOURCE_SEEK: {
                const zip_int64_t nova = zip_source_seek_compute_offset(f->posicao, f->tamanho(), dados, n, &f->erro);
                if (nova < 0)
                    return -1;
                f->posicao = static_cast<std::uint64_t>(nova);
                return 0;
            }
            case ZIP_SOURCE_TELL:
                return static_cast<zip_int64_t>(f->posicao);
            case ZIP_SOURCE_ACCEPT_EMPTY:
                return 0; // an empty file is no archive, as for libzip's own file sources
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                    ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                    ZIP_SOURCE_ACCEPT_EMPTY, -1);
            default:
                zip_error_set(&f->erro, ZIP_ER_OPNOTSUPP, 0);
                return -1;
            }
        }
    };

    // A libzip handle over one window of the file, or over the whole file (janela
    // null). Throws like lancar_erro_zip.
    zip_t* abrir_sobre(const LeituraZip& leitura, const Diretorio* d, const Janela* janela, const std::string& onde)
    {
        auto estado = std::make_unique<FonteJanela>();
        estado->leitura = &leitura;
        estado->inicio = janela ? d->inicio : leitura.tamanho();
        estado->origem = janela ? janela->origem : 0;
        estado->registros = janela ? janela->tamanho : 0;
        if (janela)
            estado->escrever_fim(janela->membros);
        zip_error_init(&estado->erro);
        zip_error_t erro;
        zip_error_init(&erro);
        zip_source_t* fonte = zip_source_function_create(&FonteJanela::chamada, estado.get(), &erro);
        if (!fonte) {
            zip_error_fini(&estado->erro);
            lancar_erro_zip(&erro, onde);
        }
        estado.release(); // freed by the source's last call
        std::lock_guard guarda(g_abertura);
        zip_t* zip = zip_open_from_source(fonte, ZIP_RDONLY, &erro);
        if (!zip) {
            zip_source_free(fonte);
            lancar_erro_zip(&erro, onde);
        }
        return zip;
    }

    // The archive to extract, its file opened once: its central directory cut
    // into windows, each opened by libzip on its own, so that each thread holds
    // only one window's members at a time. An archive whose end cannot be read
    // so is one window that libzip opens whole, for one thread.
    class Arquivo {
    public:
        explicit Arquivo(const std::filesystem::path& caminho)
            : m_caminho(caminho)
            , m_onde(texto_utf8(caminho))
            , m_leitura(caminho)
            , m_diretorio(ler_diretorio(m_leitura))
        {
            if (m_diretorio)
                return;
            m_inteiro.reset(abrir_sobre(m_leitura, nullptr, nullptr, m_onde));
            const auto membros = static_cast<std::uint64_t>(zip_get_num_entries(m_inteiro.get(), 0));
            m_diretorio = Diretorio { 0, membros, 0, { Janela { 0, membros, 0, 0 } } };
        }

        const std::filesystem::path& caminho() const { return m_caminho; }
        const std::string& onde() const { return m_onde; }
        const LeituraZip& leitura() const { return m_leitura; }
        const Diretorio& diretorio() const { return *m_diretorio; }
        bool inteiro() const { return m_inteiro != nullptr; }
        zip_t* zip_inteiro() const { return m_inteiro.get(); }

    private:
        std::filesystem::path m_caminho;
        std::string m_onde;
        LeituraZip m_leitura;
        std::optional<Diretorio> m_diretorio;
        std::unique_ptr<zip_t, FecharZip> m_inteiro;
    };

    // One thread's way into the archive: one window open at a time.
    class Leitor {
    public:
        explicit Leitor(const Arquivo& arquivo)
            : m_arquivo(arquivo)
        {
        }

        // The handle on window w, valid until the next call.
        zip_t* abrir(std::size_t w)
        {
            if (m_arquivo.inteiro())
                return m_arquivo.zip_inteiro();
            m_zip.reset();
            const Janela& j = m_arquivo.diretorio().janelas[w];
            m_zip.reset(abrir_sobre(m_arquivo.leitura(), &m_arquivo.diretorio(), &j, m_arquivo.onde()));
            if (static_cast<std::uint64_t>(zip_get_num_entries(m_zip.get(), 0)) != j.membros)
                throw FalhaZip(m_arquivo.onde() + ": diretorio central inconsistente");
            return m_zip.get();
        }

    private:
        const Arquivo& m_arquivo;
        std::unique_ptr<zip_t, FecharZip> m_zip;
    };

    // A member's name as UTF-8 (ZIP_FL_ENC_GUESS converts names recorded in CP437).
    const char* nome_do_membro(zip_t* zip, zip_uint64_t indice, const Arquivo& arquivo)
    {
        const char* nome = zip_get_name(zip, indice, ZIP_FL_ENC_GUESS);
        if (!nome)
            lancar_erro_zip(zip_get_error(zip), arquivo.onde());
        return nome;
    }

    // 128 bits of a target's key, so two targets are told apart without keeping
    // their names: two different keys meet with a chance of about 1 in 10^28 for
    // a million members.
    struct Impressao {
        std::uint64_t a, b, indice;
        bool operator<(const Impressao& o) const { return std::tie(a, b, indice) < std::tie(o.a, o.b, o.indice); }
    };

    std::uint64_t misturar(std::uint64_t x)
    {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ULL;
        x ^= x >> 33;
        return x;
    }

    std::uint64_t espalhar(const std::filesystem::path::string_type& chave, std::uint64_t semente)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(chave.data());
        const std::size_t n = chave.size() * sizeof(chave[0]);
        std::uint64_t h = misturar(semente ^ n);
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t palavra = 0;
            std::memcpy(&palavra, p + i, 8);
            h = misturar(h ^ palavra) + semente;
        }
        std::uint64_t resto = 0;
        std::memcpy(&resto, p + i, n - i);
        return misturar(h ^ resto ^ (n - i) << 56);
    }

    // Folders that the members need, gathered in archive order and made before any
    // file, so members of one folder do not ask the file system again for each file.
    class Pastas {
    public:
        explicit Pastas(std::filesystem::path raiz)
            : m_raiz(std::move(raiz))
        {
            m_novas.push_back(m_raiz);
        }

        void garantir(const std::filesystem::path& pasta)
        {
            if (m_conhecidas.contains(chave_de_nome(pasta)))
                return;
            m_novas.push_back(pasta);
            for (auto p = pasta; m_conhecidas.insert(chave_de_nome(p)).second && p != m_raiz && p.has_relative_path();)
                p = p.parent_path();
        }

        void criar() const
        {
            for (const auto& pasta : m_novas) {
                std::error_code erro;
                std::filesystem::create_directories(pasta, erro);
                // create_directories reports no error for an existing folder, and a
                // file in the way shows up as one here.
                if (erro || !std::filesystem::is_directory(pasta, erro))
                    throw FalhaArquivo(texto_utf8(pasta) + ": " + (erro ? erro.message() : "nao e uma pasta"));
            }
        }

    private:
        std::filesystem::path m_raiz;
        std::vector<std::filesystem::path> m_novas;
        std::unordered_set<std::filesystem::path::string_type> m_conhecidas;
    };

    // What the first pass over the names decides, in a byte per member.
    enum class Destino : std::uint8_t { nada, arquivo };

    struct Plano {
        std::vector<Destino> membros;
        std::vector<std::pair<std::filesystem::path, std::uint32_t>> modos_de_pastas;
    };

    struct Alvo {
        std::string nome; // the member's name, as recorded
        std::filesystem::path relativo;
    };

    // The member's place under the install folder; nullopt for a name that leaves
    // nothing, or one that lies under the run's temporary folder, which the run
    // sweeps and a member must never block.
    std::optional<Alvo> alvo_do_membro(
        zip_t* zip, zip_uint64_t indice, const Arquivo& arquivo, const std::filesystem::path::string_type& chave_da_temporaria)
    {
        std::string nome = nome_do_membro(zip, indice, arquivo);
        auto relativo = caminho_membro_seguro(nome);
        if (!relativo)
            return std::nullopt;
        if (!chave_da_temporaria.empty()) {
            const auto chave = chave_de_nome(*relativo);
            if (chave.starts_with(chave_da_temporaria)
                && (chave.size() == chave_da_temporaria.size() || chave[chave_da_temporaria.size()] == std::filesystem::path::preferred_separator))
                return std::nullopt;
        }
        return Alvo { std::move(nome), std::move(*relativo) };
    }

    bool e_pasta(const std::string& nome, std::uint32_t modo) { return separador(nome.back()) || (modo & TIPO) == TIPO_PASTA; }

    // First the names and the folders, in archive order, on this thread; the
    // folders are made; then the files, which no longer depend on one another.
    // A name that comes again is written once, from its last member, as writing
    // them one after the other would leave it.
    Plano planejar(const Arquivo& arquivo, const std::filesystem::path& destino,
        const std::filesystem::path::string_type& chave_da_temporaria)
    {
        const Diretorio& d = arquivo.diretorio();
        Plano plano;
        plano.membros.assign(d.membros, Destino::nada);
        Pastas pastas(destino);
        std::vector<Impressao> impressoes;
        Leitor leitor(arquivo);
        for (std::size_t w = 0; w < d.janelas.size(); ++w) {
            zip_t* zip = leitor.abrir(w);
            const Janela& j = d.janelas[w];
            for (std::uint64_t k = 0; k < j.membros; ++k) {
                const auto alvo = alvo_do_membro(zip, k, arquivo, chave_da_temporaria);
                if (!alvo)
                    continue;
                const auto caminho = destino / alvo->relativo;
                const std::uint32_t modo = modo_unix(zip, k);
                if (e_pasta(alvo->nome, modo)) {
                    pastas.garantir(caminho);
                    if (modo & 0777)
                        plano.modos_de_pastas.emplace_back(caminho, modo);
                    continue;
                }
                pastas.garantir(caminho.parent_path());
                const auto chave = chave_de_nome(alvo->relativo);
                impressoes.push_back({ espalhar(chave, 0x9e3779b97f4a7c15ULL), espalhar(chave, 0x2545f4914f6cdd1dULL),
                    j.primeiro + k });
                plano.membros[j.primeiro + k] = Destino::arquivo;
            }
        }
        std::sort(impressoes.begin(), impressoes.end());
        for (std::size_t i = 0; i + 1 < impressoes.size(); ++i)
            if (impressoes[i].a == impressoes[i + 1].a && impressoes[i].b == impressoes[i + 1].b)
                plano.membros[impressoes[i].indice] = Destino::nada;
        pastas.criar();
        return plano;
    }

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

    // How many threads share the files, from what the benchmark measured here. The
    // bytes (inflating, writing) spread over threads up to eight and more at no
    // extra CPU; the members do not: each one's temporary file is renamed from the
    // one temporary folder into its own, and renames across folders take the file
    // system's one lock, so past two threads small members only add CPU (100,000
    // of about 1 KB: 5.6 s of CPU on one thread, 7.5 s on two, 10.5 s on four, for
    // the same wall time). A thread needs windows to take; one core gains nothing.
    constexpr unsigned TRABALHADORES_MEMBROS_PEQUENOS = 2;
    constexpr unsigned MAXIMO_TRABALHADORES = 8;
    constexpr std::uint64_t MEMBRO_PEQUENO = 32 << 10;

    unsigned trabalhadores_para(const Diretorio& d)
    {
        const unsigned nucleos = std::max(1u, std::thread::hardware_concurrency());
        const bool pequenos = d.membros == 0 || d.bytes / d.membros < MEMBRO_PEQUENO;
        const unsigned limite = pequenos ? TRABALHADORES_MEMBROS_PEQUENOS : MAXIMO_TRABALHADORES;
        return static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>({ limite, nucleos, d.janelas.size() })));
    }

    // A few threads share the windows, each with its own handle on the archive (a
    // libzip archive is not for two threads). Windows are handed out in archive
    // order and no member past a failure is begun, so the failure reported is the
    // one extraction in order would meet.
    void extrair_arquivos(const Arquivo& arquivo, const std::filesystem::path& destino,
        const std::filesystem::path& pasta_temporaria, const std::filesystem::path::string_type& chave_da_temporaria,
        const Plano& plano)
    {
        const Diretorio& d = arquivo.diretorio();
        const std::string prefixo = texto_utf8(arquivo.caminho().filename()) + ": ";
        std::atomic<std::size_t> proxima { 0 };
        std::atomic<std::uint64_t> primeira_falha { std::numeric_limits<std::uint64_t>::max() };
        std::mutex trava;
        std::exception_ptr falha;

        const auto anotar = [&](std::uint64_t i, std::exception_ptr e) {
            std::lock_guard guarda(trava);
            if (!falha || i < primeira_falha.load()) {
                primeira_falha = i;
                falha = std::move(e);
            }
        };
        const auto trabalhar = [&]() noexcept {
            try {
                Leitor leitor(arquivo);
                std::vector<char> bloco(BLOCO);
                for (;;) {
                    const std::size_t w = proxima.fetch_add(1);
                    if (w >= d.janelas.size() || d.janelas[w].primeiro >= primeira_falha.load())
                        break;
                    const Janela& j = d.janelas[w];
                    std::uint64_t i = j.primeiro;
                    try {
                        zip_t* zip = leitor.abrir(w);
                        for (std::uint64_t k = 0; k < j.membros && i < primeira_falha.load(); ++k, i = j.primeiro + k) {
                            if (plano.membros[i] != Destino::arquivo)
                                continue;
                            const auto alvo = alvo_do_membro(zip, k, arquivo, chave_da_temporaria);
                            const std::uint32_t modo = modo_unix(zip, k);
                            // A link member becomes a plain file holding the link's target; its 0777 means nothing.
                            const bool com_modo = (modo & 0777) != 0 && (modo & TIPO) != TIPO_LINK;
                            extrair_arquivo(zip, k, prefixo + alvo->nome, destino / alvo->relativo,
                                com_modo ? modo : MODO_ARQUIVO, pasta_temporaria, bloco);
                        }
                    } catch (...) {
                        anotar(i, std::current_exception());
                    }
                }
            } catch (...) {
                anotar(d.membros, std::current_exception());
            }
        };

        const unsigned trabalhadores = arquivo.inteiro() ? 1 : trabalhadores_para(d);
        std::vector<std::thread> auxiliares;
        for (unsigned t = 1; t < trabalhadores; ++t) {
            try {
                auxiliares.emplace_back(trabalhar);
            } catch (const std::system_error&) {
                break; // fewer helpers
            }
        }
        trabalhar();
        for (auto& a : auxiliares)
            a.join();
        if (falha)
            std::rethrow_exception(falha);
    }

    // pasta_temporaria's key below destino; empty when it lies elsewhere.
    std::filesystem::path::string_type chave_temporaria(
        const std::filesystem::path& destino, const std::filesystem::path& pasta_temporaria)
    {
        auto relativa = pasta_temporaria.lexically_relative(destino).lexically_normal();
        if (!relativa.empty() && !relativa.has_filename())
            relativa = relativa.parent_path();
        if (relativa.empty() || relativa == "." || *relativa.begin() == "..")
            return {};
        return chave_de_nome(relativa);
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

void extrair_zip(
    const std::filesystem::path& arquivo, const std::filesystem::path& destino, const std::filesystem::path& pasta_temporaria)
{
    const Arquivo zip(arquivo);
    const auto chave_da_temporaria = chave_temporaria(destino, pasta_temporaria);
    const Plano plano = planejar(zip, destino, chave_da_temporaria);
    extrair_arquivos(zip, destino, pasta_temporaria, chave_da_temporaria, plano);
    // Folder modes go on at the end: a read-only folder would refuse its own files.
    for (auto it = plano.modos_de_pastas.rbegin(); it != plano.modos_de_pastas.rend(); ++it)
        aplicar_modo_pasta(it->first, it->second);
}

}
