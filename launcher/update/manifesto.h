#pragma once

#include "configuracao.h"
#include "update/json.h"

#include <filesystem>
#include <string>

namespace velmoria {

// Fetches the settings' manifest address (one GET, their manifest time-out) and
// parses the whole body.
// Throws FalhaEnderecoInvalido, FalhaRede, FalhaStatusHttp,
// FalhaRespostaMalformada, FalhaDecodificacao or FalhaJson. Update thread.
Json _consultar_manifesto(const Configuracao& configuracao);

// The installed-state record in base, as parsed, whatever its type: valid JSON
// that is not an object (an array, a text, a number) comes back as it is, for
// the run to take as an empty record. A new empty object when the file is
// missing, no regular file, unreadable or not JSON. Throws only
// FalhaDecodificacao (bytes that are not UTF-8), which the run takes as an
// empty record too.
Json _estado_instalado(const std::filesystem::path& base);

// Replaces the record file in base with the record's one-line form, atomically,
// through a temporary file in pasta_temporaria. Throws FalhaArquivo.
void _gravar_estado(const std::filesystem::path& base, const Json& instalado, const std::filesystem::path& pasta_temporaria);

// The release name shown to the player: versao as text, trimmed; empty when it
// is missing, null, false, zero or empty. Throws FalhaFormato when the manifest
// is not an object.
std::string _tag(const Json& manifesto);

}
