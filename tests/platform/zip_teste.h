#pragma once

// What the extraction's tests share.
#include <filesystem>
#include <map>
#include <string>

namespace velmoria::teste {

// The extraction as the run makes it: its temporary files in the install
// folder's _baixando, which holds none of them afterwards, whatever the end.
void extrair(const std::filesystem::path& arquivo, const std::filesystem::path& destino);

// Every entry under raiz: relative path -> file content, "<pasta>" or "<link>".
std::map<std::string, std::string> arvore(const std::filesystem::path& raiz);

// The permission bits of p itself (of a link, not of its target).
unsigned modo(const std::filesystem::path& p);

}
