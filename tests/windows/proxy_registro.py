#!/usr/bin/env python3
"""A logging HTTP proxy on 127.0.0.1 for the WinHTTP proxy test under Wine.

usage: proxy_registro.py iniciar PASTA    the proxy, PASTA/proxy.txt (porta=, pid=)
       proxy_registro.py encerrar PASTA   ends it (by its PID)

The first line of every request it receives is appended to PASTA/proxy.log; a
GET is forwarded (to its absolute address, or to its Host), a CONNECT is
tunnelled. It ends by
itself after VIDA seconds.
"""
import os
import signal
import socket
import socketserver
import subprocess
import sys
import threading
import time
import urllib.parse

VIDA = 600


def passar(de, para):
    try:
        while True:
            dados = de.recv(65536)
            if not dados:
                break
            para.sendall(dados)
    except OSError:
        pass
    finally:
        try:
            para.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class Atendente(socketserver.BaseRequestHandler):
    def handle(self):
        cliente = self.request
        cabeca = b""
        while b"\r\n\r\n" not in cabeca:
            dados = cliente.recv(65536)
            if not dados:
                return
            cabeca += dados
        cabeca, resto = cabeca.split(b"\r\n\r\n", 1)
        linhas = cabeca.split(b"\r\n")
        primeira = linhas[0].decode("latin-1")
        with self.server.trava:
            with open(self.server.registro, "a") as registro:
                registro.write(primeira + "\n")
        metodo, alvo, versao = primeira.split(" ", 2)
        if metodo == "CONNECT":
            host, porta = alvo.rsplit(":", 1)
            servidor = socket.create_connection((host, int(porta)))
            cliente.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            servidor.sendall(resto)
        else:
            # Wine's WinHTTP sends the path alone, with the server in Host.
            if not alvo.startswith("http://"):
                host = next((l.split(b":", 1)[1].strip().decode("latin-1") for l in linhas[1:]
                             if l.lower().startswith(b"host:")), "")
                alvo = f"http://{host}{alvo}"
            partes = urllib.parse.urlsplit(alvo)
            servidor = socket.create_connection((partes.hostname, partes.port or 80))
            caminho = (partes.path or "/") + ("?" + partes.query if partes.query else "")
            outras = [l for l in linhas[1:] if not l.lower().startswith((b"proxy-connection:", b"connection:"))]
            servidor.sendall(f"{metodo} {caminho} {versao}\r\n".encode("latin-1") + b"\r\n".join(outras)
                             + b"\r\nConnection: close\r\n\r\n" + resto)
        ida = threading.Thread(target=passar, args=(cliente, servidor), daemon=True)
        ida.start()
        passar(servidor, cliente)
        ida.join(5)
        servidor.close()


class Proxy(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def iniciar_proxy(pasta):
    """Starts the proxy on a thread of this process; returns its port and its log's path."""
    proxy = Proxy(("127.0.0.1", 0), Atendente)
    proxy.trava = threading.Lock()
    proxy.registro = os.path.join(pasta, "proxy.log")
    open(proxy.registro, "w").close()
    threading.Thread(target=proxy.serve_forever, daemon=True).start()
    return proxy.server_address[1], proxy.registro
