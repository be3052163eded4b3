#pragma once

#include "update/json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmoria {

// Package name and package entry, in the order the packages are installed.
using Pendentes = std::vector<std::pair<std::string, Json>>;

// The manifest's pacotes: an empty object when it is missing, null, false, zero
// or empty. Throws FalhaFormato for any other value that is not an object.
Json _pacotes(const Json& manifesto);

// The entries whose sha256 differs from what instalado holds under their name
// (an absent value counting as null), in ascending code-point order of names.
// Throws FalhaFormato for an entry that is not an object or lacks sha256, and
// for a record that is not an object once there is something to compare.
Pendentes _pendentes(const Json& pacotes, const Json& instalado);

// The entry's url; nullopt when missing, null, false, zero or empty. Throws
// FalhaFormato when it is of another kind than text.
std::optional<std::string> _url_do_pacote(const Json& info);

// The entry's arquivo as the failure texts quote it: a text unchanged, any other
// value in its JSON form.
std::string _arquivo_citado(const Json& info);

// The archive's file name inside the download folder: the last component of the
// entry's arquivo, '/' and '\' both separating, a leading drive dropped. Throws
// FalhaFormato when arquivo is missing or not text, FalhaArquivo when its last
// component names no file (empty, "." or "..").
std::filesystem::path _nome_local(const Json& info);

}
