#include "textos.h"

#include "platform/idioma.h"

#include <algorithm>
#include <cctype>

namespace velmoria {

const TabelaIdiomas IDIOMA = {
    { "pt",
        {
            { "titulo_janela", "Quillmoor Games — Launcher" },
            { "credito1", "Desenvolvido pela Comunidade Quillmoor Games" },
            { "credito2", "Todos os direitos reservados a Velmoria Studio - 2026." },
            { "atualizando", "Atualizando o jogo, aguarde alguns minutos..." },
            { "sem_conexao", "Sem conexao — abrindo a versao instalada" },
            { "tudo_atualizado", "Tudo atualizado!" },
            { "instalando", "Instalando o jogo..." },
            { "atualizando_para", "Atualizando para {tag}..." },
            { "falha_atualizar", "Falha ao atualizar — abrindo a versao atual" },
            { "pronto", "Pronto!" },
            { "erro_buscar", "Nao foi possivel buscar o jogo: {e}" },
            { "erro_instalar", "Falha ao instalar: {e}" },
            { "erro_nao_encontrado", "{exe} nao foi encontrado apos instalar." },
        } },
    { "en",
        {
            { "titulo_janela", "Quillmoor Games — Launcher" },
            { "credito1", "Developed by the Quillmoor Games Community" },
            { "credito2", "All rights reserved to Velmoria Studio - 2026." },
            { "atualizando", "Updating the game, please wait a few minutes..." },
            { "sem_conexao", "No connection — opening the installed version" },
            { "tudo_atualizado", "All up to date!" },
            { "instalando", "Installing the game..." },
            { "atualizando_para", "Updating to {tag}..." },
            { "falha_atualizar", "Update failed — opening the current version" },
            { "pronto", "Ready!" },
            { "erro_buscar", "Could not fetch the game: {e}" },
            { "erro_instalar", "Failed to install: {e}" },
            { "erro_nao_encontrado", "{exe} was not found after installing." },
        } },
    { "es",
        {
            { "titulo_janela", "Quillmoor Games — Launcher" },
            { "credito1", "Desarrollado por la Comunidad Quillmoor Games" },
            { "credito2", "Todos los derechos reservados a Velmoria Studio - 2026." },
            { "atualizando", "Actualizando el juego, espera unos minutos..." },
            { "sem_conexao", "Sin conexion — abriendo la version instalada" },
            { "tudo_atualizado", "¡Todo actualizado!" },
            { "instalando", "Instalando el juego..." },
            { "atualizando_para", "Actualizando a {tag}..." },
            { "falha_atualizar", "Error al actualizar — abriendo la version actual" },
            { "pronto", "¡Listo!" },
            { "erro_buscar", "No se pudo obtener el juego: {e}" },
            { "erro_instalar", "Error al instalar: {e}" },
            { "erro_nao_encontrado", "No se encontro {exe} despues de instalar." },
        } },
};

std::string IDIOMA_ATUAL = "pt";

namespace {

template<typename Lista>
const typename Lista::value_type::second_type* procurar(const Lista& lista, std::string_view chave)
{
    const auto it = std::find_if(lista.begin(), lista.end(), [&](const auto& par) { return par.first == chave; });
    return it == lista.end() ? nullptr : &it->second;
}

}

std::string preencher(std::string_view modelo, const Valores& valores)
{
    std::string resultado;
    resultado.reserve(modelo.size());
    for (std::size_t i = 0; i < modelo.size(); ++i) {
        const char c = modelo[i];
        if (c == '}') {
            if (i + 1 < modelo.size() && modelo[i + 1] == '}') {
                resultado += '}';
                ++i;
                continue;
            }
            throw FalhaTexto("chave '}' sozinha no texto");
        }
        if (c != '{') {
            resultado += c;
            continue;
        }
        if (i + 1 < modelo.size() && modelo[i + 1] == '{') {
            resultado += '{';
            ++i;
            continue;
        }
        const auto fim = modelo.find_first_of("{}", i + 1);
        if (fim == std::string_view::npos || modelo[fim] != '}')
            throw FalhaTexto("chave '{' sozinha no texto");
        const auto nome = modelo.substr(i + 1, fim - i - 1);
        if (nome.empty())
            throw FalhaTexto("campo vazio no texto");
        if (std::all_of(nome.begin(), nome.end(), [](unsigned char d) { return std::isdigit(d); }))
            throw FalhaTexto("campo numerado no texto");
        const auto* valor = procurar(valores, nome);
        if (valor == nullptr)
            throw FalhaTexto("sem valor para o campo {" + std::string(nome) + "}");
        resultado += *valor;
        i = fim;
    }
    return resultado;
}

std::string texto_de(const TabelaIdiomas& tabela, std::string_view idioma, std::string_view chave, const Valores& valores)
{
    const Textos* textos = procurar(tabela, idioma);
    const Textos* portugues = procurar(tabela, "pt");
    if (textos == nullptr)
        textos = portugues;
    const std::string* texto = textos ? procurar(*textos, chave) : nullptr;
    if (texto == nullptr || texto->empty()) {
        texto = portugues ? procurar(*portugues, chave) : nullptr;
        if (texto == nullptr)
            throw FalhaTexto("sem texto para " + std::string(chave));
    }
    if (valores.empty())
        return *texto;
    return preencher(*texto, valores);
}

std::string t(std::string_view chave, const Valores& valores)
{
    return texto_de(IDIOMA, IDIOMA_ATUAL, chave, valores);
}

std::string idioma_de_locale(const std::string& nome_locale)
{
    std::string idioma = nome_locale.substr(0, nome_locale.find('_'));
    std::transform(idioma.begin(), idioma.end(), idioma.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return procurar(IDIOMA, idioma) ? idioma : "pt";
}

std::string _idioma_sistema()
{
    try {
        return idioma_de_locale(plataforma::nome_locale_interface());
    } catch (...) {
        return "pt";
    }
}

}
