#!/usr/bin/env python3
"""HTTPS servers on 127.0.0.1 for the WinHTTP tests under Wine.

usage: servidores_https.py iniciar PASTA    certificates, servers, PASTA/servidores.txt
       servidores_https.py encerrar PASTA   ends the servers (by their PID)

The certificates are made here with the openssl tool: a test CA (ca.der, which
the tests trust inside the Wine prefix only), a server certificate of it for
localhost, one of it for another name, and one for localhost from a second CA
that nothing trusts. Three servers, one per certificate, on ports the system
picks; they end by themselves after VIDA seconds.

Routes: /manifest.json (200, "seguro"), /volta (302 to /manifest.json),
/eco (200, the User-Agent headers received), /parado (no answer for 30 s).
Beside them a logging proxy (proxy_registro.py): its port and its log in
servidores.txt as proxy= and registro=.
"""
import http.server
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time

import proxy_registro

VIDA = 600


def openssl(*argumentos, pasta):
    subprocess.run(["openssl", *argumentos], cwd=pasta, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def fazer_ca(pasta, nome):
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{nome}.key", "-out", f"{nome}.pem",
            "-days", "2", "-subj", f"/CN=Velmoria Teste {nome}",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            pasta=pasta)


def fazer_servidor(pasta, nome, ca, dns):
    with open(os.path.join(pasta, f"{nome}.ext"), "w") as ext:
        ext.write(f"subjectAltName=DNS:{dns}\nbasicConstraints=critical,CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{nome}.key", "-out", f"{nome}.csr",
            "-subj", f"/CN={dns}", pasta=pasta)
    openssl("x509", "-req", "-in", f"{nome}.csr", "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key", "-CAcreateserial",
            "-out", f"{nome}.pem", "-days", "2", "-extfile", f"{nome}.ext", pasta=pasta)


class Atendente(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *_):
        pass

    def responder(self, status, corpo=b"", cabecalhos=()):
        self.send_response(status)
        for nome, valor in cabecalhos:
            self.send_header(nome, valor)
        self.send_header("Content-Length", str(len(corpo)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(corpo)

    def do_GET(self):
        if self.path == "/manifest.json":
            self.responder(200, b"seguro")
        elif self.path == "/volta":
            self.responder(302, cabecalhos=[("Location", "/manifest.json")])
        elif self.path == "/eco":
            agentes = self.headers.get_all("User-Agent") or []
            self.responder(200, "|".join(agentes).encode())
        elif self.path == "/parado":
            time.sleep(30)
        else:
            self.responder(404, b"sem rota")


def servir(pasta):
    threading.Timer(VIDA, lambda: os._exit(0)).start()
    portas = {}
    for nome in ("confiavel", "outro_nome", "desconhecida"):
        contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        contexto.load_cert_chain(os.path.join(pasta, f"{nome}.pem"), os.path.join(pasta, f"{nome}.key"))
        servidor = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Atendente)
        servidor.daemon_threads = True
        servidor.socket = contexto.wrap_socket(servidor.socket, server_side=True)
        portas[nome] = servidor.server_address[1]
        threading.Thread(target=servidor.serve_forever, daemon=True).start()
    portas["proxy"], registro = proxy_registro.iniciar_proxy(pasta)
    texto = "".join(f"{nome}={porta}\n" for nome, porta in portas.items()) + f"registro={registro}\npid={os.getpid()}\n"
    with open(os.path.join(pasta, "servidores.tmp"), "w") as arquivo:
        arquivo.write(texto)
    os.replace(os.path.join(pasta, "servidores.tmp"), os.path.join(pasta, "servidores.txt"))
    threading.Event().wait()


def iniciar(pasta):
    encerrar(pasta)
    os.makedirs(pasta, exist_ok=True)
    fazer_ca(pasta, "ca")
    fazer_ca(pasta, "outra_ca")
    fazer_servidor(pasta, "confiavel", "ca", "localhost")
    fazer_servidor(pasta, "outro_nome", "ca", "outro.example")
    fazer_servidor(pasta, "desconhecida", "outra_ca", "localhost")
    openssl("x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der", pasta=pasta)
    subprocess.Popen([sys.executable, os.path.abspath(__file__), "servir", pasta], start_new_session=True,
                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    limite = time.monotonic() + 30
    while not os.path.exists(os.path.join(pasta, "servidores.txt")):
        if time.monotonic() > limite:
            sys.exit("os servidores HTTPS nao iniciaram")
        time.sleep(0.05)


def encerrar(pasta):
    arquivo = os.path.join(pasta, "servidores.txt")
    if not os.path.exists(arquivo):
        return
    with open(arquivo) as f:
        campos = dict(linha.strip().split("=", 1) for linha in f if "=" in linha)
    os.remove(arquivo)
    try:
        os.kill(int(campos["pid"]), signal.SIGTERM)
    except (KeyError, ValueError, ProcessLookupError):
        pass


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("iniciar", "encerrar", "servir"):
        sys.exit(__doc__)
    {"iniciar": iniciar, "encerrar": encerrar, "servir": servir}[sys.argv[1]](os.path.abspath(sys.argv[2]))
