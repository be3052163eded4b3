#!/usr/bin/python3
"""VelmoriaLauncher.exe end to end under Wine, in a window on the X display
(Xvfb in the test suite), against a release served on 127.0.0.1.

usage: e2e_windows.py WINE_TESTE VelmoriaLauncher.exe JOGO.exe ASSETS

WINE_TESTE runs one Windows program under Wine with a time limit (the cross
build's test emulator). JOGO.exe is the stand-in game packed as Velmoria.exe
in codigo.zip: it writes jogo_iniciado.txt (its folder, its argument count and
the server_config.txt it found) into its working folder.
"""
import hashlib
import http.server
import io
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

WINE_TESTE = EXE = JOGO = ASSETS = None

NOME_LARGO = "Jogos do Jo\u00e3o \u03a9\u03bc\u03ad\u03b3\u03b1 \u65e5\u672c"
CONFIG = "ip=127.0.0.1\r\nporta=7171\nnome=Jo\u00e3o\n".encode()
TITULO = "Quillmoor Games \u2014 Launcher"


def caminho_wine(caminho):
    """A host path as Wine shows it (drive Z:)."""
    return "Z:" + caminho.replace("/", "\\")


def zip_de(membros):
    memoria = io.BytesIO()
    with zipfile.ZipFile(memoria, "w", zipfile.ZIP_DEFLATED) as z:
        for nome, dados in membros.items():
            z.writestr(nome, dados)
    return memoria.getvalue()


class Publicacao(http.server.ThreadingHTTPServer):
    """A release on 127.0.0.1: every request is kept with its User-Agent headers."""

    def __init__(self):
        self.arquivos = {}
        self.pedidos = []
        super().__init__(("127.0.0.1", 0), Atendente)
        self.daemon_threads = True
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self, caminho):
        return f"http://127.0.0.1:{self.server_address[1]}{caminho}"


class Atendente(http.server.BaseHTTPRequestHandler):
    def log_message(self, *_):
        pass

    def do_GET(self):
        self.server.pedidos.append((self.path, self.headers.get_all("User-Agent")))
        corpo = self.server.arquivos.get(self.path)
        self.send_response(200 if corpo is not None else 404)
        corpo = corpo if corpo is not None else b"sem rota"
        self.send_header("Content-Length", str(len(corpo)))
        self.end_headers()
        self.wfile.write(corpo)


class LauncherNoWine(unittest.TestCase):
    """First installation, then an up-to-date start, then a start without connection."""

    @classmethod
    def setUpClass(cls):
        cls.raiz = tempfile.mkdtemp(prefix="velmoria-e2e-windows-")
        cls.base = os.path.join(cls.raiz, NOME_LARGO, "Launcher")
        cls.instalacao = os.path.join(cls.base, "Velmoria")
        cls.fora = os.path.join(cls.raiz, "outra pasta")
        os.makedirs(cls.fora)
        os.makedirs(cls.base)
        shutil.copy(EXE, cls.base)
        shutil.copytree(ASSETS, os.path.join(cls.base, "assets"))
        with open(os.path.join(cls.base, "server_config.txt"), "wb") as f:
            f.write(CONFIG)

        cls.publicacao = Publicacao()
        with open(JOGO, "rb") as f:
            jogo = f.read()
        pacotes = {
            "codigo": ("codigo.zip", zip_de({"Velmoria.exe": jogo, "bin/motor.dll": b"motor 1"})),
            "m\u00fasica": ("musica.zip", zip_de({"Musica/tema.ogg": os.urandom(300000),
                                                 "Musica/cr\u00e9ditos.txt": "\u00e1udio".encode()})),
        }
        cls.pacotes = pacotes
        manifesto = {"versao": "2.0", "pacotes": {}}
        for nome, (arquivo, dados) in pacotes.items():
            cls.publicacao.arquivos["/pacotes/" + arquivo] = dados
            manifesto["pacotes"][nome] = {"url": cls.publicacao.url("/pacotes/" + arquivo), "arquivo": arquivo,
                                         "sha256": hashlib.sha256(dados).hexdigest()}
        cls.publicacao.arquivos["/releases/manifest.json"] = json.dumps(manifesto).encode()
        cls.manifesto_url = cls.publicacao.url("/releases/manifest.json")

    @classmethod
    def tearDownClass(cls):
        cls.publicacao.shutdown()
        cls.publicacao.server_close()
        shutil.rmtree(cls.raiz, ignore_errors=True)

    def executar(self, manifesto_url, pasta_base=None, esperar_fim=True):
        """Starts the launcher from another working folder; its exit status, or the process."""
        ambiente = dict(os.environ, QUILLMOOR_MANIFESTO_URL=manifesto_url)
        ambiente.pop("SDL_VIDEODRIVER", None)
        exe = os.path.join(pasta_base or self.base, os.path.basename(EXE))
        processo = subprocess.Popen([WINE_TESTE, exe], cwd=self.fora, env=ambiente, start_new_session=True,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not esperar_fim:
            return processo
        try:
            return processo.wait(timeout=120)
        except subprocess.TimeoutExpired:
            os.killpg(processo.pid, signal.SIGKILL)
            processo.wait()
            self.fail("the launcher did not end")

    def jogo_iniciado(self):
        """What the started game wrote down, once it has run (it is not waited for)."""
        marca = os.path.join(self.instalacao, "jogo_iniciado.txt")
        limite = time.monotonic() + 30
        while not os.path.exists(marca) and time.monotonic() < limite:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(marca), "the game was not started")
        time.sleep(0.2)
        with open(marca, "rb") as f:
            cabecalho, _, config = f.read().partition(b"---\n")
        os.remove(marca)
        campos = dict(linha.split("=", 1) for linha in cabecalho.decode().splitlines())
        return campos, config

    def registro(self):
        with open(os.path.join(self.base, "instalado.json"), "rb") as f:
            return f.read()

    def registro_esperado(self):
        hexa = {nome: hashlib.sha256(dados).hexdigest() for nome, (_, dados) in self.pacotes.items()}
        return ('{"codigo": "%s", "m\\u00fasica": "%s"}' % (hexa["codigo"], hexa["m\u00fasica"])).encode()

    def conferir_jogo(self):
        campos, config = self.jogo_iniciado()
        self.assertEqual(campos["pasta"], caminho_wine(self.instalacao))
        self.assertEqual(campos["argumentos"], "0")
        self.assertEqual(campos["server_config"], "presente")
        self.assertEqual(config, CONFIG)
        with open(os.path.join(self.instalacao, "server_config.txt"), "rb") as f:
            self.assertEqual(f.read(), CONFIG)

    def test_1_primeira_instalacao(self):
        self.assertEqual(self.executar(self.manifesto_url), 0)
        self.conferir_jogo()
        self.assertEqual(self.registro(), self.registro_esperado())
        with open(os.path.join(self.instalacao, "bin", "motor.dll"), "rb") as f:
            self.assertEqual(f.read(), b"motor 1")
        with open(os.path.join(self.instalacao, "Musica", "cr\u00e9ditos.txt"), "rb") as f:
            self.assertEqual(f.read(), "\u00e1udio".encode())
        with open(os.path.join(self.instalacao, "Velmoria.exe"), "rb") as f, open(JOGO, "rb") as g:
            self.assertEqual(f.read(), g.read())
        self.assertFalse(os.path.exists(os.path.join(self.instalacao, "_baixando")))
        caminhos = [p for p, _ in self.publicacao.pedidos]
        self.assertEqual(caminhos, ["/releases/manifest.json", "/pacotes/codigo.zip", "/pacotes/musica.zip"])
        for caminho, agentes in self.publicacao.pedidos:
            self.assertEqual(agentes, ["Velmoria-Launcher"], caminho)

    def test_2_em_dia(self):
        antes = len(self.publicacao.pedidos)
        self.assertEqual(self.executar(self.manifesto_url), 0)
        self.conferir_jogo()
        self.assertEqual(self.registro(), self.registro_esperado())
        self.assertEqual([p for p, _ in self.publicacao.pedidos[antes:]], ["/releases/manifest.json"])

    def test_3_sem_conexao(self):
        # The release's server is gone: nothing listens on its port any more.
        url = self.manifesto_url
        self.publicacao.shutdown()
        self.publicacao.server_close()
        self.assertEqual(self.executar(url), 0)
        self.conferir_jogo()
        self.assertEqual(self.registro(), self.registro_esperado())

    def test_4_sem_conexao_nem_jogo_mostra_o_erro_na_janela(self):
        # A second launcher folder with nothing installed and a plain red logo:
        # the error stays on screen, in a window with the launcher's title and
        # the logo of its assets folder as its icon (not the executable's own),
        # read through a path of letters from no code page.
        base = os.path.join(self.raiz, "vazio " + NOME_LARGO)
        os.makedirs(os.path.join(base, "assets"))
        shutil.copy(EXE, base)
        shutil.copy(os.path.join(ASSETS, "capa.jpg"), os.path.join(base, "assets"))
        subprocess.run(["/usr/bin/convert", "-size", "64x64", "xc:#ff0000", "PNG32:" + os.path.join(base, "assets", "vyl.png")],
                       check=True)
        processo = self.executar("http://127.0.0.1:1/manifest.json", pasta_base=base, esperar_fim=False)
        try:
            janela = None
            limite = time.monotonic() + 60
            while janela is None and time.monotonic() < limite:
                arvore = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
                for achada in re.finditer(r"^\s*(0x[0-9a-f]+) \"" + re.escape(TITULO) + r"\": .*\bvelmorialauncher\.exe", arvore, re.M):
                    janela = achada.group(1)
                time.sleep(0.2)
            self.assertIsNotNone(janela, "no launcher window")
            time.sleep(1)
            self.assertIsNone(processo.poll(), "the launcher ended instead of showing the error")
            titulo = subprocess.run(["xprop", "-id", janela, "_NET_WM_NAME"], capture_output=True, text=True).stdout
            self.assertIn(f'_NET_WM_NAME(UTF8_STRING) = "{TITULO}"', titulo)
            # _NET_WM_ICON: width, height, then one ARGB value a pixel.
            icone = subprocess.run(["xprop", "-id", janela, "-f", "_NET_WM_ICON", "32c", "=$0+", "_NET_WM_ICON"],
                                   capture_output=True, text=True).stdout
            valores = [int(v) for v in icone.split("=", 1)[1].split(",")]
            largura, altura, pixels = valores[0], valores[1], valores[2:]
            self.assertGreater(largura * altura, 0)
            self.assertEqual(set(pixels[:largura * altura]), {0xFFFF0000})
            self.assertFalse(os.path.exists(os.path.join(base, "Velmoria", "jogo_iniciado.txt")))
            self.assertFalse(os.path.exists(os.path.join(base, "instalado.json")))
        finally:
            os.killpg(processo.pid, signal.SIGTERM)
            processo.wait()

if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    WINE_TESTE, EXE, JOGO, ASSETS = sys.argv[1:]
    if not os.environ.get("DISPLAY"):
        sys.exit("no X display (DISPLAY is unset); scripts/windows/testar.sh starts Xvfb")
    unittest.main(argv=[sys.argv[0], "-v"])
