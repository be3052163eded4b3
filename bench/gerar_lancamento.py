#!/usr/bin/env python3
"""Builds a seeded synthetic release for the benchmark: ten deflate ZIP packages
(codigo.zip with the stand-in game and library-like files, and nine asset
packages, each one top-level folder) and pacotes.json with their digests. The
"muitos" variant is codigo.zip beside one package of 100,000 small files.

The same seed, variant and stand-in game give byte-identical archives, so a cached
release can be reused across runs and compared across machines.

usage: gerar_lancamento.py --variante completo|pequeno|muitos --jogo PATH --saida DIR [--semente N] [--processos N]
"""

import argparse
import hashlib
import json
import math
import os
import random
import sys
import zipfile
from concurrent.futures import ProcessPoolExecutor

VERSAO_GERADOR = 1

# name, files, megabytes, share of each kind of content (incompressible, executable-like, JSON-like)
# Totals: 11,025 files and 1,200 MB for the full release.
PACOTES = [
    ("codigo", 81, 120, (0.05, 0.90, 0.05)),
    ("texturas", 2600, 330, (0.85, 0.15, 0.00)),
    ("modelos", 1800, 180, (0.10, 0.80, 0.10)),
    ("audio", 1500, 150, (1.00, 0.00, 0.00)),
    ("musica", 120, 130, (1.00, 0.00, 0.00)),
    ("video", 24, 120, (1.00, 0.00, 0.00)),
    ("mapas", 900, 90, (0.30, 0.40, 0.30)),
    ("interface", 1700, 40, (0.50, 0.10, 0.40)),
    ("dados", 1400, 30, (0.00, 0.10, 0.90)),
    ("localizacao", 900, 10, (0.00, 0.00, 1.00)),
]

# Games ship packages of tens of thousands of small files: there the cost per member
# shows, not the cost per byte.
PACOTES_MUITOS = [
    ("codigo", 21, 10, (0.05, 0.90, 0.05)),
    ("miudezas", 100000, 80, (0.05, 0.25, 0.70)),
]

VARIANTES = {
    # packages, bytes scale, files scale
    "completo": (PACOTES, 1.0, 1.0),
    "pequeno": (PACOTES, 1.0 / 24.0, 0.1),
    "muitos": (PACOTES_MUITOS, 1.0, 1.0),
}

EXTENSOES = {
    "incompressivel": [".dds", ".ogg", ".png", ".bk2", ".pak"],
    "executavel": [".bin", ".mesh", ".anim", ".dat"],
    "json": [".json", ".cfg", ".txt"],
}

PALAVRAS = (
    "nome id tipo valor posicao rotacao escala cor textura modelo som efeito nivel "
    "vida mana ataque defesa raridade preco peso descricao titulo regiao cidade rota "
    "inimigo aliado missao recompensa item arma armadura pocao feitico dialogo ator"
).split()


def corpo_executavel(rng, tamanho):
    """Bytes shaped like machine code: a small vocabulary of instruction-like
    tokens with random immediates and some zero padding, about 2:1 under deflate."""
    tokens = [rng.randbytes(rng.randint(1, 6)) for _ in range(192)]
    tokens += [b"\x00" * rng.randint(4, 16) for _ in range(8)]
    pesos = [1.0 / (i + 1) for i in range(len(tokens))]
    partes = []
    total = 0
    while total < tamanho:
        for t in rng.choices(tokens, weights=pesos, k=4096):
            partes.append(t)
            total += len(t)
        partes.append(rng.randbytes(256))
        total += 256
    return b"".join(partes)[:tamanho]


def corpo_json(rng, tamanho):
    """JSON-like lines: records of keys from a vocabulary with numbers and words."""
    linhas = []
    total = 0
    while total < tamanho:
        campos = []
        for _ in range(rng.randint(3, 8)):
            chave = rng.choice(PALAVRAS)
            escolha = rng.random()
            if escolha < 0.4:
                valor = str(rng.randint(0, 100000))
            elif escolha < 0.7:
                valor = "%.3f" % (rng.random() * 1000)
            else:
                valor = '"%s_%d"' % (rng.choice(PALAVRAS), rng.randint(0, 999))
            campos.append('"%s": %s' % (chave, valor))
        linha = ("    {" + ", ".join(campos) + "},\n").encode()
        linhas.append(linha)
        total += len(linha)
    return b"".join(linhas)


def tamanhos(rng, arquivos, total):
    """File sizes with a log-normal spread (many small files, a few large ones) summing to total."""
    brutos = [rng.lognormvariate(0.0, 1.2) for _ in range(arquivos)]
    soma = sum(brutos)
    saida = [max(64, int(total * b / soma)) for b in brutos]
    saida[-1] = max(64, saida[-1] + total - sum(saida))
    return saida


def pastas(rng, raiz, arquivos):
    """A folder tree of one to three levels below raiz, about 40 files a folder."""
    quantas = max(1, arquivos // 40)
    lista = []
    for i in range(quantas):
        partes = [raiz] if raiz else []
        for nivel in range(rng.randint(1, 3)):
            partes.append("%s%02d" % (rng.choice(PALAVRAS), rng.randint(0, 30)))
        lista.append("/".join(partes))
    return lista


def gerar_pacote(args):
    nome, arquivos, megabytes, mistura, variante, semente, jogo, saida = args
    _, escala_bytes, escala_arquivos = VARIANTES[variante]
    rng = random.Random("%d/%s/%s" % (semente, variante, nome))
    arquivos = max(4, round(arquivos * escala_arquivos))
    total = int(megabytes * 1_000_000 * escala_bytes)

    # One corpus of each compressible kind per package; files take slices of it,
    # far enough apart that deflate's 32 KiB window finds no repetition across slices.
    corpo_exe = corpo_executavel(rng, 4 << 20)
    corpo_txt = corpo_json(rng, 4 << 20)

    def fatia(corpo, tamanho):
        partes = []
        while tamanho > 0:
            n = min(tamanho, rng.randint(16 << 10, 128 << 10))
            inicio = rng.randrange(0, len(corpo) - n)
            partes.append(corpo[inicio:inicio + n])
            tamanho -= n
        return b"".join(partes)

    caminho = os.path.join(saida, nome + ".zip")
    temporario = caminho + ".tmp"
    raiz = "" if nome == "codigo" else nome
    lista_pastas = pastas(rng, raiz if raiz else "bin", arquivos)
    with zipfile.ZipFile(temporario, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        def gravar(nome_membro, dados, modo):
            info = zipfile.ZipInfo(nome_membro, date_time=(2026, 1, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = (0o100000 | modo) << 16
            z.writestr(info, dados, compress_type=zipfile.ZIP_DEFLATED, compresslevel=6)

        restantes = tamanhos(rng, arquivos, total)
        if nome == "codigo":
            with open(jogo, "rb") as f:
                gravar("Velmoria.exe", f.read(), 0o755)
            restantes = restantes[1:]
        tipos = list(EXTENSOES)
        for i, tamanho in enumerate(restantes):
            tipo = rng.choices(tipos, weights=mistura)[0]
            if tipo == "incompressivel":
                dados = rng.randbytes(tamanho)
            elif tipo == "executavel":
                dados = fatia(corpo_exe, tamanho)
            else:
                dados = b"{\n  \"itens\": [\n" + fatia(corpo_txt, max(0, tamanho - 40)) + b"    {}\n  ]\n}\n"
            if nome == "codigo":
                pasta = "bin" if i % 3 else "lib"
                extensao = ".so" if tipo == "executavel" else rng.choice(EXTENSOES[tipo])
                membro = "%s/%s_%03d%s" % (pasta, rng.choice(PALAVRAS), i, extensao)
                modo = 0o755 if tipo == "executavel" else 0o644
            else:
                membro = "%s/%s_%05d%s" % (rng.choice(lista_pastas), rng.choice(PALAVRAS), i,
                                           rng.choice(EXTENSOES[tipo]))
                modo = 0o644
            gravar(membro, dados, modo)

    soma = hashlib.sha256()
    with open(temporario, "rb") as f:
        for bloco in iter(lambda: f.read(1 << 20), b""):
            soma.update(bloco)
    os.replace(temporario, caminho)
    return {
        "nome": nome,
        "arquivo": nome + ".zip",
        "sha256": soma.hexdigest(),
        "tamanho": os.path.getsize(caminho),
        "membros": arquivos,
        "bytes_extraidos": total,
    }


def principal():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--variante", choices=sorted(VARIANTES), required=True)
    p.add_argument("--jogo", required=True, help="the stand-in game, packed as Velmoria.exe")
    p.add_argument("--saida", required=True)
    p.add_argument("--semente", type=int, default=20260101)
    p.add_argument("--processos", type=int, default=4)
    a = p.parse_args()

    os.makedirs(a.saida, exist_ok=True)
    with open(a.jogo, "rb") as f:
        jogo_sha = hashlib.sha256(f.read()).hexdigest()
    chave = {"gerador": VERSAO_GERADOR, "variante": a.variante, "semente": a.semente, "jogo": jogo_sha}
    indice = os.path.join(a.saida, "pacotes.json")
    if os.path.exists(indice):
        with open(indice) as f:
            antigo = json.load(f)
        if antigo.get("chave") == chave and all(
                os.path.exists(os.path.join(a.saida, x["arquivo"])) for x in antigo["pacotes"]):
            print("lancamento %s: em cache (%s)" % (a.variante, a.saida))
            return 0
        os.remove(indice)

    print("gerando o lancamento %s em %s ..." % (a.variante, a.saida), flush=True)
    tarefas = [(n, q, mb, m, a.variante, a.semente, a.jogo, a.saida) for n, q, mb, m in VARIANTES[a.variante][0]]
    # The largest packages first, so the pool ends together.
    tarefas.sort(key=lambda x: -x[2])
    with ProcessPoolExecutor(max_workers=max(1, a.processos)) as pool:
        pacotes = list(pool.map(gerar_pacote, tarefas))
    pacotes.sort(key=lambda x: x["nome"])
    with open(indice + ".tmp", "w") as f:
        json.dump({"chave": chave, "pacotes": pacotes}, f, indent=1)
    os.replace(indice + ".tmp", indice)
    comprimido = sum(x["tamanho"] for x in pacotes)
    extraido = sum(x["bytes_extraidos"] for x in pacotes)
    membros = sum(x["membros"] for x in pacotes)
    print("lancamento %s: %d pacotes, %d arquivos, %.1f MB extraidos, %.1f MB em ZIP" % (
        a.variante, len(pacotes), membros, extraido / 1e6, comprimido / 1e6))
    return 0


if __name__ == "__main__":
    sys.exit(principal())
