#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velmoria {

// The publisher's site root (https, no path, no trailing slash); set at build time.
extern const std::string SITE_URL;

// Fixed once by fixar_configuracao(), on the main thread, before any other thread exists.
extern std::string MANIFESTO_URL;

// Time-outs for the connection and every single wait for data.
inline constexpr std::chrono::milliseconds PRAZO_MANIFESTO { std::chrono::seconds(20) };
inline constexpr std::chrono::milliseconds PRAZO_PACOTE { std::chrono::seconds(60) };

// What the update run reads of the settings, handed to it as one value: the
// run, the manifest query and the download read nothing else of the kind.
struct Configuracao {
    std::string manifesto_url;
    std::chrono::milliseconds prazo_manifesto = PRAZO_MANIFESTO;
    std::chrono::milliseconds prazo_pacote = PRAZO_PACOTE;
};

inline constexpr std::string_view NOME_EXE_JOGO = "Velmoria.exe";
inline constexpr std::string_view ARQ_ESTADO = "instalado.json";
inline constexpr std::string_view PRODUTO = "Velmoria";

inline constexpr std::string_view ID_MODELO_APLICACAO = "QuillmoorGames.Velmoria Launcher";
inline constexpr std::string_view VARIAVEL_MANIFESTO = "QUILLMOOR_MANIFESTO_URL";

// The manifest address for a value of QUILLMOOR_MANIFESTO_URL: the value unchanged
// when it is set and not empty, else the default on the publisher's site.
std::string manifesto_url_de(const std::optional<std::string>& valor_ambiente);

// Fixes MANIFESTO_URL from the environment and IDIOMA_ATUAL from the system.
void fixar_configuracao();

// The settings as the start-up fixed them.
Configuracao configuracao_fixada();

}
