#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

namespace velmoria::plataforma {

// The names of the entries of a folder (no "." or ".."), in no given order;
// empty with erro set when it cannot be read. Unlike std::filesystem's
// iterator in the Windows runtime, it takes a folder deeper than 260
// characters (or fails), never lists another folder instead.
std::vector<std::filesystem::path> nomes_na_pasta(const std::filesystem::path& pasta, std::error_code& erro);

}
