#!/usr/bin/env python3
"""Writes the demo release of this project into a folder: three packages and
their manifest, the way a publisher's site serves them.

    fazer_release.py PASTA URL_BASE JOGO

PASTA     folder to write codigo.zip, dados.zip, musica.zip and manifest.json into
URL_BASE  address the folder is served at (http://127.0.0.1:PORT), no trailing slash
JOGO      the stand-in game's executable, packed as Velmoria.exe in codigo.zip

The archives are byte-for-byte the same at every call (fixed dates, order and
compression), so a release written again has the same digests and a launcher
that installed it finds everything up to date.
"""
import hashlib
import json
import pathlib
import sys
import zipfile

DATA = (2026, 1, 1, 0, 0, 0)


def membro(zf, nome, dados, modo=0o644):
    info = zipfile.ZipInfo(nome, date_time=DATA)
    info.create_system = 3  # Unix, so the permission bits below are honoured
    info.external_attr = (0o100000 | modo) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    zf.writestr(info, dados, compresslevel=6)


def pacote(pasta, arquivo, membros):
    caminho = pasta / arquivo
    with zipfile.ZipFile(caminho, "w") as zf:
        for nome, dados, modo in membros:
            membro(zf, nome, dados, modo)
    return caminho


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    pasta = pathlib.Path(sys.argv[1])
    url_base = sys.argv[2].rstrip("/")
    jogo = pathlib.Path(sys.argv[3]).read_bytes()
    pasta.mkdir(parents=True, exist_ok=True)

    pacotes = {
        "codigo": pacote(pasta, "codigo.zip", [
            ("Velmoria.exe", jogo, 0o755),
            ("bin/motor.txt", "Velmoria, motor da versao de demonstracao 1.0\n", 0o644),
        ]),
        "dados": pacote(pasta, "dados.zip", [
            ("dados/mapas/vale-de-velmoria.txt", "Um vale entre montanhas, sob a lua.\n" * 200, 0o644),
            ("dados/textos/boas-vindas.txt", "Bem-vindo a Velmoria!\nWelcome to Velmoria!\n¡Bienvenido a Velmoria!\n", 0o644),
        ]),
        "musica": pacote(pasta, "musica.zip", [
            ("musica/tema.txt", "".join(f"compasso {i}: do re mi fa sol\n" for i in range(20000)), 0o644),
        ]),
    }
    manifesto = {
        "versao": "1.0",
        "pacotes": {
            nome: {
                "url": f"{url_base}/{caminho.name}",
                "arquivo": caminho.name,
                "sha256": hashlib.sha256(caminho.read_bytes()).hexdigest(),
            }
            for nome, caminho in pacotes.items()
        },
    }
    (pasta / "manifest.json").write_text(json.dumps(manifesto, indent=2) + "\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
