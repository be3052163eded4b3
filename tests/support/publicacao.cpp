#include "support/publicacao.h"

#include "platform/sha256.h"
#include "textos.h"
#include "update/trabalho.h"

#include <span>

namespace velmoria::teste {

namespace fs = std::filesystem;

std::string zip_de(const std::vector<Membro>& membros)
{
    ConstrutorZip construtor;
    for (const auto& membro : membros)
        construtor.arquivo(membro.nome, membro.conteudo, membro.modo != 0 ? membro.modo : 0644);
    return zip_de(construtor);
}

std::string zip_de(const ConstrutorZip& construtor, const std::function<void(const fs::path&)>& danificar)
{
    PastaTemporaria pasta("zip");
    const auto caminho = pasta / "a.zip";
    construtor.gravar(caminho);
    if (danificar)
        danificar(caminho);
    return ler_arquivo(caminho);
}

std::string sha256_de(std::string_view bytes)
{
    plataforma::Sha256 soma;
    soma.atualizar(std::as_bytes(std::span(bytes.data(), bytes.size())));
    static constexpr char digitos[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : soma.finalizar()) {
        hex += digitos[byte >> 4];
        hex += digitos[byte & 0xF];
    }
    return hex;
}

Fim fim_de(const EstadoLauncher& estado)
{
    return { estado.mensagem.ler(), estado.progresso.ler(), estado.erro.ler(), estado.terminou.ler(),
        estado.caminho_jogo.ler() };
}

void Publicacao::SetUp()
{
    IDIOMA_ATUAL = "pt";
}

Json Publicacao::publicar(const std::string& arquivo, const std::string& bytes)
{
    const std::string caminho = "/pacotes/" + fs::path(arquivo).filename().string();
    servidor.corpo(caminho, bytes);
    return { { "url", servidor.url(caminho) }, { "arquivo", arquivo }, { "sha256", sha256_de(bytes) } };
}

Json Publicacao::publicar(const std::string& arquivo, const std::vector<Membro>& membros)
{
    return publicar(arquivo, zip_de(membros));
}

void Publicacao::publicar_manifesto(const Json& pacotes, const Json& versao)
{
    servidor.corpo("/manifest.json", Json { { "versao", versao }, { "pacotes", pacotes } }.dump());
}

Fim Publicacao::rodar()
{
    EstadoLauncher estado;
    _trabalho(estado, base.caminho(), configuracao);
    return fim_de(estado);
}

std::vector<std::string> Publicacao::pedidos_de_pacotes() const
{
    std::vector<std::string> nomes;
    for (const auto& pedido : servidor.pedidos())
        if (pedido.caminho.starts_with("/pacotes/"))
            nomes.push_back(pedido.caminho.substr(9));
    return nomes;
}

std::string Publicacao::registro() const
{
    return ler_arquivo(base / "instalado.json");
}

void Publicacao::instalar_jogo()
{
    escrever_arquivo(jogo, "jogo instalado");
}

}
