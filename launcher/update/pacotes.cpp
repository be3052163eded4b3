#include "update/pacotes.h"

#include "platform/falhas.h"
#include "platform/utf8.h"
#include "update/falhas_trabalho.h"

#include <algorithm>

namespace velmoria {

Json _pacotes(const Json& manifesto)
{
    if (!manifesto.is_object())
        throw FalhaFormato("o manifesto nao e um objeto JSON");
    const auto it = manifesto.find("pacotes");
    if (it == manifesto.end() || json_vazio(*it))
        return Json::object();
    if (!it->is_object())
        throw FalhaFormato("pacotes do manifesto nao e um objeto JSON");
    return *it;
}

Pendentes _pendentes(const Json& pacotes, const Json& instalado)
{
    Pendentes todos;
    for (const auto& [nome, info] : pacotes.items())
        todos.emplace_back(nome, info);
    // std::string compares its chars as unsigned: for UTF-8 that is code-point
    // order, so "Zeta" < "alpha" < "codigo" and a prefix comes first.
    std::sort(todos.begin(), todos.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    Pendentes pendentes;
    for (auto& [nome, info] : todos) {
        if (!info.is_object())
            throw FalhaFormato("pacote " + nome + ": a entrada do manifesto nao e um objeto JSON");
        const auto sha256 = info.find("sha256");
        if (sha256 == info.end())
            throw FalhaFormato("pacote " + nome + ": sem sha256 no manifesto");
        if (!instalado.is_object())
            throw FalhaFormato("o registro de pacotes instalados nao e um objeto JSON");
        const auto registrado = instalado.find(nome);
        const Json& valor = registrado == instalado.end() ? Json() : *registrado;
        if (valor != *sha256)
            pendentes.emplace_back(std::move(nome), std::move(info));
    }
    return pendentes;
}

std::optional<std::string> _url_do_pacote(const Json& info)
{
    const auto it = info.find("url");
    if (it == info.end() || json_vazio(*it))
        return std::nullopt;
    if (!it->is_string())
        throw FalhaFormato("pacote " + _arquivo_citado(info) + ": url do manifesto nao e texto");
    return it->get<std::string>();
}

std::string _arquivo_citado(const Json& info)
{
    const auto it = info.find("arquivo");
    if (it == info.end())
        return "null";
    return texto_json(*it);
}

std::filesystem::path _nome_local(const Json& info)
{
    const auto it = info.find("arquivo");
    if (it == info.end())
        throw FalhaFormato("pacote sem arquivo no manifesto");
    if (!it->is_string())
        throw FalhaFormato("pacote " + texto_json(*it) + ": arquivo do manifesto nao e texto");
    const auto& arquivo = it->get_ref<const std::string&>();
    // A value written for Windows ("pacotes\codigo.zip", "C:codigo.zip") names
    // the same file on every system.
    const auto separador = arquivo.find_last_of("/\\");
    std::string nome = separador == std::string::npos ? arquivo : arquivo.substr(separador + 1);
    const bool tem_unidade = arquivo.size() >= 2 && arquivo[1] == ':'
        && ((arquivo[0] >= 'A' && arquivo[0] <= 'Z') || (arquivo[0] >= 'a' && arquivo[0] <= 'z'));
    if (separador == std::string::npos && tem_unidade)
        nome.erase(0, 2);
    if (nome.empty() || nome == "." || nome == "..")
        throw FalhaArquivo("pacote " + arquivo + ": o nome do arquivo nao nomeia um arquivo");
    return caminho_utf8(nome);
}

}
