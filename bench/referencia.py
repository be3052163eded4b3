#!/usr/bin/env python3
"""The single-process reference the launcher is compared with: the manifest, then
per package urllib in 256 KiB blocks to a .parcial file, rename, hashlib in 1 MiB
reads, zipfile extractall, delete, record.

usage: referencia.py MANIFESTO_URL BASE [CA]   (the game goes into BASE/Velmoria)
"""
import hashlib
import json
import os
import ssl
import sys
import urllib.request
import zipfile

AGENTE = {"User-Agent": "Velmoria-Launcher"}


def abrir(url, contexto):
    return urllib.request.urlopen(urllib.request.Request(url, headers=AGENTE), timeout=60, context=contexto)


def principal():
    url, base = sys.argv[1], sys.argv[2]
    contexto = ssl.create_default_context(cafile=sys.argv[3]) if len(sys.argv) > 3 else None
    with abrir(url, contexto) as r:
        manifesto = json.loads(r.read())
    destino = os.path.join(base, "Velmoria")
    tmp = os.path.join(destino, "_baixando")
    os.makedirs(tmp, exist_ok=True)
    instalado = {}
    for nome in sorted(manifesto["pacotes"]):
        info = manifesto["pacotes"][nome]
        zip_local = os.path.join(tmp, os.path.basename(info["arquivo"]))
        parcial = os.path.splitext(zip_local)[0] + ".parcial"
        with abrir(info["url"], contexto) as r, open(parcial, "wb") as f:
            while True:
                bloco = r.read(262144)
                if not bloco:
                    break
                f.write(bloco)
        os.replace(parcial, zip_local)
        soma = hashlib.sha256()
        with open(zip_local, "rb") as f:
            while True:
                bloco = f.read(1048576)
                if not bloco:
                    break
                soma.update(bloco)
        if soma.hexdigest() != info["sha256"]:
            sys.exit(info["arquivo"] + " chegou corrompido")
        with zipfile.ZipFile(zip_local) as z:
            z.extractall(destino)
        os.remove(zip_local)
        instalado[nome] = info["sha256"]
        with open(os.path.join(base, "instalado.json"), "w") as f:
            json.dump(instalado, f)
    os.rmdir(tmp)
    return 0


if __name__ == "__main__":
    sys.exit(principal())
