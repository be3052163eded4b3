#!/usr/bin/env python3
"""Packs PNG images into one .ico file, each image stored as PNG data as is.

usage: icone.py SAIDA.ico IMAGEM.png...

The directory entry of each image takes its width and height from the PNG
header (a byte each; 0 stands for 256) and says 32 bits a pixel.
"""
import struct
import sys


def dimensoes(png: bytes):
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        raise ValueError("not a PNG file")
    largura, altura = struct.unpack(">II", png[16:24])
    if not (1 <= largura <= 256 and 1 <= altura <= 256):
        raise ValueError(f"icon image of {largura}x{altura}: at most 256x256")
    return largura, altura


def main(saida, imagens):
    dados = [open(caminho, "rb").read() for caminho in imagens]
    cabecalho = struct.pack("<HHH", 0, 1, len(dados))
    entradas = b""
    deslocamento = 6 + 16 * len(dados)
    for png in dados:
        largura, altura = dimensoes(png)
        entradas += struct.pack("<BBBBHHII", largura % 256, altura % 256, 0, 0, 1, 32, len(png), deslocamento)
        deslocamento += len(png)
    with open(saida, "wb") as arquivo:
        arquivo.write(cabecalho + entradas + b"".join(dados))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
