#include "platform/idioma.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace velmoria::plataforma {

namespace {

// Windows language identifiers and their locale names: the English, Spanish and
// Portuguese entries of the standard table in full, and a selection of others.
// Identifiers absent here (newer regional variants, neutral or custom ones) give
// the empty name.
constexpr std::pair<std::uint16_t, const char*> TABELA_LCID[] = {
    { 0x0401, "ar_SA" },
    { 0x0402, "bg_BG" },
    { 0x0403, "ca_ES" },
    { 0x0404, "zh_TW" },
    { 0x0405, "cs_CZ" },
    { 0x0406, "da_DK" },
    { 0x0407, "de_DE" },
    { 0x0408, "el_GR" },
    { 0x0409, "en_US" },
    { 0x040A, "es_ES" },
    { 0x040B, "fi_FI" },
    { 0x040C, "fr_FR" },
    { 0x040D, "he_IL" },
    { 0x040E, "hu_HU" },
    { 0x0410, "it_IT" },
    { 0x0411, "ja_JP" },
    { 0x0412, "ko_KR" },
    { 0x0413, "nl_NL" },
    { 0x0414, "nb_NO" },
    { 0x0415, "pl_PL" },
    { 0x0416, "pt_BR" },
    { 0x0418, "ro_RO" },
    { 0x0419, "ru_RU" },
    { 0x041D, "sv_SE" },
    { 0x041F, "tr_TR" },
    { 0x0422, "uk_UA" },
    { 0x0804, "zh_CN" },
    { 0x0807, "de_CH" },
    { 0x0809, "en_GB" },
    { 0x080A, "es_MX" },
    { 0x080C, "fr_BE" },
    { 0x0810, "it_CH" },
    { 0x0813, "nl_BE" },
    { 0x0816, "pt_PT" },
    { 0x0C07, "de_AT" },
    { 0x0C09, "en_AU" },
    { 0x0C0A, "es_ES" },
    { 0x0C0C, "fr_CA" },
    { 0x1009, "en_CA" },
    { 0x100A, "es_GT" },
    { 0x100C, "fr_CH" },
    { 0x1409, "en_NZ" },
    { 0x140A, "es_CR" },
    { 0x1809, "en_IE" },
    { 0x180A, "es_PA" },
    { 0x1C09, "en_ZA" },
    { 0x1C0A, "es_DO" },
    { 0x2009, "en_JM" },
    { 0x200A, "es_VE" },
    { 0x2409, "en_029" },
    { 0x240A, "es_CO" },
    { 0x2809, "en_BZ" },
    { 0x280A, "es_PE" },
    { 0x2C09, "en_TT" },
    { 0x2C0A, "es_AR" },
    { 0x3009, "en_ZW" },
    { 0x300A, "es_EC" },
    { 0x3409, "en_PH" },
    { 0x340A, "es_CL" },
    { 0x380A, "es_UY" },
    { 0x3C0A, "es_PY" },
    { 0x4009, "en_IN" },
    { 0x400A, "es_BO" },
    { 0x4409, "en_MY" },
    { 0x440A, "es_SV" },
    { 0x4809, "en_SG" },
    { 0x480A, "es_HN" },
    { 0x4C0A, "es_NI" },
    { 0x500A, "es_PR" },
    { 0x540A, "es_US" },
};

}

std::string nome_locale_de_langid(std::uint16_t identificador)
{
    const auto it = std::find_if(std::begin(TABELA_LCID), std::end(TABELA_LCID),
        [&](const auto& par) { return par.first == identificador; });
    return it != std::end(TABELA_LCID) ? it->second : std::string {};
}

std::string nome_locale_de_posix(const std::string& valor)
{
    // language[_territory][.codeset][@modifier]
    const auto fim = valor.find_first_of(".@");
    return valor.substr(0, fim);
}

}
