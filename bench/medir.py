#!/usr/bin/env python3
"""The benchmark's measurements, run by bench/executar.sh once everything is built.

Serves the seeded releases from nginx on 127.0.0.1 (HTTP and HTTPS), then measures,
interleaved over --execucoes runs: the installed launcher's first installation and
its up-to-date start, the naive shell pipeline and the single Python process; the
launcher's break-down into download, digest and extraction; the digest and the
extraction alone beside openssl, zipfile, unzip and bsdtar; the frame's CPU time;
and the CPU use of an idle working screen. Each contender's wall time, CPU time
and peak RSS side by side; medians with min-max and the ratios to the targets; it
never fails on a figure.
"""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
QUADROS_ATE_O_JOGO = 37
FPS = 60


def porta_livre():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def resumo(valores):
    if not valores:
        return "-"
    return "%.3f (%.3f-%.3f)" % (statistics.median(valores), min(valores), max(valores))


def mediana(valores):
    return statistics.median(valores) if valores else float("nan")


def remover(caminho):
    if os.path.isdir(caminho) and not os.path.islink(caminho):
        shutil.rmtree(caminho)
    elif os.path.lexists(caminho):
        os.remove(caminho)


def assentar():
    """Between two measured runs: written pages of removed files are dropped, the rest
    written out, so one run's write-back does not land in the next one's time."""
    os.sync()
    time.sleep(0.5)


def ler_time(arquivo_time):
    """Peak RSS (kB) and CPU time (user plus system, s) from /usr/bin/time -v."""
    with open(arquivo_time) as f:
        texto = f.read()
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", texto)
    cpu = sum(float(x) for x in re.findall(r"(?:User|System) time \(seconds\): ([0-9.]+)", texto))
    return (int(m.group(1)) if m else 0), cpu


class Servidor:
    """nginx in the foreground under timeout(1), so that it stops by itself even when
    this script dies; ended by its PID."""

    def __init__(self, pasta, raiz, tls, limite_s):
        self.pasta = pasta
        os.makedirs(os.path.join(pasta, "tmp"), exist_ok=True)
        self.porta_http = porta_livre()
        self.porta_https = porta_livre()
        while self.porta_https == self.porta_http:
            self.porta_https = porta_livre()
        with open(os.path.join(AQUI, "nginx.conf.in")) as f:
            conf = f.read()
        for chave, valor in (("@PASTA@", pasta), ("@RAIZ@", raiz), ("@TLS@", tls),
                             ("@PORTA_HTTP@", str(self.porta_http)), ("@PORTA_HTTPS@", str(self.porta_https))):
            conf = conf.replace(chave, valor)
        self.conf = os.path.join(pasta, "nginx.conf")
        with open(self.conf, "w") as f:
            f.write(conf)
        self.log = os.path.join(pasta, "access.log")
        self.processo = subprocess.Popen(
            ["timeout", "-s", "TERM", str(limite_s), "/usr/sbin/nginx", "-p", pasta, "-c", self.conf,
             "-e", os.path.join(pasta, "error.log"), "-g", "daemon off;"],
            stdin=subprocess.DEVNULL)
        prazo = time.time() + 10
        for porta in (self.porta_http, self.porta_https):
            while True:
                if self.processo.poll() is not None:
                    raise SystemExit("nginx nao iniciou; veja " + os.path.join(pasta, "error.log"))
                try:
                    socket.create_connection(("127.0.0.1", porta), timeout=0.2).close()
                    break
                except OSError:
                    if time.time() > prazo:
                        raise SystemExit("nginx nao respondeu em 127.0.0.1:%d" % porta)
                    time.sleep(0.05)

    def base(self, protocolo):
        porta = self.porta_https if protocolo == "https" else self.porta_http
        return "%s://127.0.0.1:%d" % (protocolo, porta)

    def ultima_resposta(self, caminho):
        """Time (s since the epoch) at which nginx finished the last reply for caminho."""
        quando = None
        with open(self.log) as f:
            for linha in f:
                partes = linha.split()
                if len(partes) >= 6 and partes[5] == caminho:
                    quando = float(partes[0])
        return quando

    def parar(self):
        if self.processo.poll() is None:
            self.processo.send_signal(signal.SIGTERM)
            try:
                self.processo.wait(10)
            except subprocess.TimeoutExpired:
                self.processo.kill()
                self.processo.wait()


def certificados(pasta):
    """A CA of the benchmark's own and a server certificate for 127.0.0.1 signed by it."""
    ca, servidor = os.path.join(pasta, "ca.pem"), os.path.join(pasta, "servidor.pem")
    if os.path.exists(ca) and os.path.exists(servidor):
        return ca
    os.makedirs(pasta, exist_ok=True)

    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", os.path.join(pasta, "ca.key"), "-out", ca, "-days", "30",
            "-subj", "/CN=Velmoria bench CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", os.path.join(pasta, "servidor.key"), "-out", os.path.join(pasta, "servidor.csr"),
            "-subj", "/CN=127.0.0.1")
    extensoes = os.path.join(pasta, "servidor.ext")
    with open(extensoes, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n"
                "basicConstraints=CA:FALSE\n")
    openssl("x509", "-req", "-in", os.path.join(pasta, "servidor.csr"), "-CA", ca,
            "-CAkey", os.path.join(pasta, "ca.key"), "-CAcreateserial", "-out", servidor,
            "-days", "30", "-extfile", extensoes)
    return ca


class Bancada:
    def __init__(self, a):
        self.a = a
        self.trabalho = os.path.join(a.build, "execucao")
        remover(self.trabalho)
        os.makedirs(self.trabalho)
        self.ca = certificados(os.path.join(a.build, "tls"))
        self.servidor = Servidor(os.path.join(a.build, "nginx"), a.lancamentos, os.path.join(a.build, "tls"),
                                 limite_s=2 * 3600)
        self.resultados = {}

    # -- the release as served ------------------------------------------------------

    def preparar_variante(self, variante):
        pasta = os.path.join(self.a.lancamentos, variante)
        with open(os.path.join(pasta, "pacotes.json")) as f:
            indice = json.load(f)
        self.pacotes = indice["pacotes"]
        self.variante = variante
        for protocolo in ("http", "https"):
            base = self.servidor.base(protocolo)
            manifesto = {"versao": "bench-%s" % variante, "pacotes": {
                p["nome"]: {"url": "%s/%s/%s" % (base, variante, p["arquivo"]), "arquivo": p["arquivo"],
                            "sha256": p["sha256"]} for p in self.pacotes}}
            with open(os.path.join(pasta, "manifest-%s.json" % protocolo), "w") as f:
                json.dump(manifesto, f, indent=1)
            with open(os.path.join(self.trabalho, "lista-%s.tsv" % protocolo), "w") as f:
                for nome in sorted(manifesto["pacotes"]):
                    e = manifesto["pacotes"][nome]
                    f.write("%s\t%s\t%s\n" % (e["url"], e["arquivo"], e["sha256"]))
        # Read every archive once, so that each contender is served from the page cache.
        for p in self.pacotes:
            with open(os.path.join(pasta, p["arquivo"]), "rb") as f:
                while f.read(1 << 24):
                    pass

    def manifesto_url(self, protocolo):
        return "%s/%s/manifest-%s.json" % (self.servidor.base(protocolo), self.variante, protocolo)

    def caminho_manifesto(self, protocolo):
        return "/%s/manifest-%s.json" % (self.variante, protocolo)

    def arquivos(self):
        return [os.path.join(self.a.lancamentos, self.variante, p["arquivo"]) for p in self.pacotes]

    def ambiente_launcher(self, protocolo, url=None):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["SDL_VIDEODRIVER"] = "offscreen"
        env["SDL_AUDIODRIVER"] = "dummy"
        env["QUILLMOOR_MANIFESTO_URL"] = url or self.manifesto_url(protocolo)
        env["SSL_CERT_FILE"] = self.ca
        return env

    # -- one measured run of each contender ----------------------------------------

    def _cronometrar(self, comando, env=None, cwd=None):
        saida_time = os.path.join(self.trabalho, "time.txt")
        t0 = time.time()
        r = subprocess.run(["/usr/bin/time", "-v", "-o", saida_time, *comando], env=env, cwd=cwd,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=900)
        t1 = time.time()
        if r.returncode != 0:
            raise SystemExit("falhou (%d): %s\n%s%s" % (r.returncode, " ".join(comando), r.stdout.decode(errors="replace"),
                                                      r.stderr.decode(errors="replace")))
        rss, self.cpu_ultimo = ler_time(saida_time)
        return t0, t1, rss, r.stdout.decode(errors="replace")

    def _conferir(self, destino):
        jogo = os.path.join(destino, "Velmoria.exe")
        if not os.path.isfile(jogo):
            raise SystemExit("instalacao incompleta em " + destino)

    def launcher(self, protocolo):
        pasta = self.a.launcher
        remover(os.path.join(pasta, "Velmoria"))
        remover(os.path.join(pasta, "instalado.json"))
        exe = os.path.join(pasta, "VelmoriaLauncher")
        registro_jogo = os.path.join(pasta, "Velmoria", "jogo_iniciado.txt")

        t0, t1, rss, _ = self._cronometrar([exe], env=self.ambiente_launcher(protocolo), cwd=pasta)
        if not os.path.exists(registro_jogo):
            raise SystemExit("o launcher nao iniciou o jogo (%s)" % protocolo)
        inicio_jogo = os.stat(registro_jogo).st_mtime_ns / 1e9
        self._conferir(os.path.join(pasta, "Velmoria"))
        with open(os.path.join(pasta, "instalado.json")) as f:
            if len(json.load(f)) != len(self.pacotes):
                raise SystemExit("instalado.json incompleto")
        self._anotar("launcher_%s" % protocolo, inicio_jogo - t0, rss, self.cpu_ultimo)

        # The up-to-date start, on the installation just made.
        os.remove(registro_jogo)
        t0, t1, rss_em_dia, _ = self._cronometrar([exe], env=self.ambiente_launcher(protocolo), cwd=pasta)
        if not os.path.exists(registro_jogo):
            raise SystemExit("o launcher nao iniciou o jogo no inicio em dia (%s)" % protocolo)
        inicio_jogo = os.stat(registro_jogo).st_mtime_ns / 1e9
        resposta = self.servidor.ultima_resposta(self.caminho_manifesto(protocolo))
        self._anotar("em_dia_%s" % protocolo, inicio_jogo - t0, rss_em_dia)
        self._anotar("em_dia_apos_manifesto_%s" % protocolo, inicio_jogo - resposta, None)
        remover(os.path.join(pasta, "Velmoria"))
        remover(os.path.join(pasta, "instalado.json"))

    def _referencia(self, nome, comando, protocolo):
        base = os.path.join(self.trabalho, nome)
        remover(base)
        os.makedirs(base)
        comando = comando + [base] + ([self.ca] if protocolo == "https" else [])
        t0, t1, rss, _ = self._cronometrar(comando)
        self._conferir(os.path.join(base, "Velmoria"))
        self._anotar("%s_%s" % (nome, protocolo), t1 - t0, rss, self.cpu_ultimo)
        remover(base)

    def shell(self, protocolo):
        self._referencia("shell", ["bash", os.path.join(AQUI, "referencia.sh"), self.manifesto_url(protocolo),
                                   os.path.join(self.trabalho, "lista-%s.tsv" % protocolo)], protocolo)

    def python(self, protocolo):
        self._referencia("python", ["/usr/bin/python3", os.path.join(AQUI, "referencia.py"),
                                    self.manifesto_url(protocolo)], protocolo)

    def etapas(self, protocolo):
        base = os.path.join(self.trabalho, "etapas")
        remover(base)
        os.makedirs(base)
        _, _, rss, saida = self._cronometrar([self.a.etapas, "instalar", base],
                                             env=self.ambiente_launcher(protocolo))
        self._conferir(os.path.join(base, "Velmoria"))
        valores = dict(l.split("=", 1) for l in saida.splitlines() if "=" in l and not l.startswith("pacote"))
        for chave in ("manifesto", "download", "resumo", "extracao", "total"):
            self._anotar("etapas_%s_%s" % (chave, protocolo), float(valores[chave]), None)
        self._anotar("etapas_rss_%s" % protocolo, None, rss)
        remover(base)

    def _anotar(self, chave, segundos, rss, cpu=None):
        r = self.resultados.setdefault(self.variante, {}).setdefault(chave, {"s": [], "rss_kb": [], "cpu_s": []})
        if segundos is not None:
            r["s"].append(segundos)
        if rss is not None:
            r["rss_kb"].append(rss)
        if cpu is not None:
            r["cpu_s"].append(cpu)

    def instalacoes(self):
        concorrentes = []
        for protocolo in self.a.protocolos:
            concorrentes += [(self.launcher, protocolo), (self.shell, protocolo), (self.python, protocolo),
                             (self.etapas, protocolo)]
        for i in range(self.a.execucoes):
            # Each run takes the contenders in another order, so that no one always
            # follows the same neighbour.
            k = i % len(concorrentes)
            ordem = concorrentes[k:] + concorrentes[:k]
            print("  execucao %d/%d: %s" % (i + 1, self.a.execucoes,
                                           ", ".join("%s/%s" % (f.__name__, p) for f, p in ordem)), flush=True)
            for funcao, protocolo in ordem:
                funcao(protocolo)
                assentar()

    # -- the digest and the extraction alone ------------------------------------------

    def resumo_e_extracao(self):
        arquivos = self.arquivos()
        megabytes = sum(os.path.getsize(x) for x in arquivos) / 1e6
        extraidos = sum(p["bytes_extraidos"] for p in self.pacotes) / 1e6
        destino = os.path.join(self.trabalho, "extracao")
        extrair_py = ("import sys, zipfile\n"
                      "for z in sys.argv[2:]:\n"
                      "    with zipfile.ZipFile(z) as a: a.extractall(sys.argv[1])\n")
        # One process per archive, as a player's tool is run; the shell around them costs nothing.
        extrair_unzip = 'd=$1; shift; for z; do unzip -q -o "$z" -d "$d"; done'
        extrair_bsdtar = 'd=$1; shift; for z; do bsdtar -xf "$z" -C "$d"; done'
        for i in range(self.a.execucoes):
            ordem = [
                ("resumo_launcher", lambda: self._cronometrar([self.a.etapas, "resumo", *arquivos])),
                ("resumo_openssl", lambda: self._cronometrar(["openssl", "dgst", "-sha256", *arquivos])),
                ("resumo_sha256sum", lambda: self._cronometrar(["sha256sum", *arquivos])),
                ("extracao_launcher", lambda: self._cronometrar([self.a.etapas, "extrair", destino, *arquivos])),
                ("extracao_python", lambda: self._cronometrar(["/usr/bin/python3", "-c", extrair_py, destino,
                                                               *arquivos])),
                ("extracao_unzip", lambda: self._cronometrar(["sh", "-c", extrair_unzip, "sh", destino, *arquivos])),
                ("extracao_bsdtar", lambda: self._cronometrar(["sh", "-c", extrair_bsdtar, "sh", destino,
                                                               *arquivos])),
            ]
            k = i % len(ordem)
            for chave, medir in ordem[k:] + ordem[:k]:
                remover(destino)
                os.makedirs(destino)
                t0, t1, rss, _ = medir()
                self._anotar(chave, t1 - t0, rss, self.cpu_ultimo)
                remover(destino)
                assentar()
        self.resultados[self.variante]["_megabytes_zip"] = megabytes
        self.resultados[self.variante]["_megabytes_extraidos"] = extraidos
        self.resultados[self.variante]["_membros"] = sum(p["membros"] for p in self.pacotes)

    # -- the screen ----------------------------------------------------------------------

    def quadro(self):
        if not self.a.quadro or not os.path.exists(self.a.quadro):
            print("  (sem o programa de medida do quadro)")
            return
        env = self.ambiente_launcher("http")
        saida = os.path.join(self.trabalho, "quadro.json")
        subprocess.run([self.a.quadro, "--benchmark_format=console", "--benchmark_out=" + saida,
                        "--benchmark_out_format=json", "--benchmark_repetitions=5",
                        "--benchmark_report_aggregates_only=true"], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        with open(saida) as f:
            dados = json.load(f)
        para_us = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
        for b in dados["benchmarks"]:
            if b.get("aggregate_name") == "median":
                self.resultados.setdefault("quadro", {})[b["run_name"]] = {
                    "cpu_us": b["cpu_time"] * para_us[b["time_unit"]],
                    "real_us": b["real_time"] * para_us[b["time_unit"]],
                }

    def tela_ociosa(self):
        """CPU use of the launcher over 10 s of the working screen: the manifest's server
        takes the connection and never answers, so the run stays at its first step."""
        mudo = socket.socket()
        mudo.bind(("127.0.0.1", 0))
        mudo.listen(8)
        url = "http://127.0.0.1:%d/manifest.json" % mudo.getsockname()[1]
        pasta = self.a.launcher
        remover(os.path.join(pasta, "Velmoria"))
        remover(os.path.join(pasta, "instalado.json"))
        medidas = []
        tique = os.sysconf("SC_CLK_TCK")
        try:
            for _ in range(self.a.execucoes_ociosa):
                # Under timeout(1): should this script die, the launcher still ends by itself.
                p = subprocess.Popen(["timeout", "-s", "TERM", "60", os.path.join(pasta, "VelmoriaLauncher")],
                                     cwd=pasta, env=self.ambiente_launcher("http", url), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                launcher = None
                try:
                    time.sleep(2.0)
                    with open("/proc/%d/task/%d/children" % (p.pid, p.pid)) as f:
                        launcher = int(f.read().split()[0])

                    def cpu():
                        with open("/proc/%d/stat" % launcher) as f:
                            campos = f.read().rsplit(")", 1)[1].split()
                        return (int(campos[11]) + int(campos[12])) / tique

                    c0, t0 = cpu(), time.monotonic()
                    time.sleep(10.0)
                    c1, t1 = cpu(), time.monotonic()
                    if p.poll() is not None:
                        raise SystemExit("o launcher terminou durante a medida da tela ociosa")
                    medidas.append(100.0 * (c1 - c0) / (t1 - t0))
                finally:
                    # SDL turns SIGTERM into its quit event: the window's close request.
                    if p.poll() is None:
                        if launcher:
                            os.kill(launcher, signal.SIGTERM)
                        else:
                            p.send_signal(signal.SIGTERM)
                        try:
                            p.wait(5)
                        except subprocess.TimeoutExpired:
                            p.kill()
                            p.wait()
        finally:
            mudo.close()
        self.resultados.setdefault("tela_ociosa", {})["cpu_pct"] = medidas

    def leitura_json(self):
        """The manifest's parse on its own, from the JSON reader's own program: time
        against the keys of one object, peak memory against the body."""
        if not self.a.leitura_json or not os.path.exists(self.a.leitura_json):
            print("  (sem o programa de medida da leitura JSON)")
            return
        r = subprocess.run([self.a.leitura_json], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=1800)
        texto = r.stdout.decode(errors="replace")
        chaves = {}
        for linha in texto.splitlines():
            m = re.match(r"\s*(\d+) chaves\s+\d+ bytes\s+([0-9.]+) s", linha)
            if m:
                chaves[int(m.group(1))] = float(m.group(2))
        self.resultados["leitura_json"] = {"texto": texto, "chaves_s": chaves}

    def encerrar(self):
        self.servidor.parar()


def relatorio(res, a):
    linhas = []
    escrever = linhas.append
    alvo_em_dia = QUADROS_ATE_O_JOGO / FPS + 0.100

    def med(r, chave, campo="s"):
        return mediana(r.get(chave, {}).get(campo, []))

    def razao(x, y):
        return x / y if y and y == y else float("nan")

    for variante in a.variantes:
        r = res.get(variante)
        if not r:
            continue
        escrever("")
        escrever("== lancamento %s: %.0f MB em ZIP, %.0f MB extraidos, %d arquivos (mediana (min-max) de %d execucoes)" % (
            variante, r.get("_megabytes_zip", 0), r.get("_megabytes_extraidos", 0), r.get("_membros", 0),
            a.execucoes))
        escrever("%-34s %-26s %-22s %s" % ("", "tempo (s)", "CPU (s)", "RSS maximo (MB)"))
        for chave in sorted(k for k in r if not k.startswith("_")):
            v = r[chave]
            rss = "%.1f (%.1f-%.1f)" % (mediana(v["rss_kb"]) / 1024, min(v["rss_kb"]) / 1024,
                                        max(v["rss_kb"]) / 1024) if v["rss_kb"] else ""
            cpu = "%.2f (%.2f-%.2f)" % (mediana(v["cpu_s"]), min(v["cpu_s"]), max(v["cpu_s"])) if v.get("cpu_s") else ""
            escrever("%-34s %-26s %-22s %s" % (chave, resumo(v["s"]), cpu, rss))
        escrever("-- razoes (medianas)")
        # The full release carries the first installation's own targets; the others
        # keep the general ones.
        alvo_shell, alvo_python = (0.22, 0.55) if variante == "completo" else (0.45, 1.0)
        for protocolo in a.protocolos:
            l = med(r, "launcher_%s" % protocolo)
            escrever("primeira instalacao %-5s launcher/shell  = %.3f (alvo <= %.2f)" % (
                protocolo, razao(l, med(r, "shell_%s" % protocolo)), alvo_shell))
            escrever("primeira instalacao %-5s launcher/python = %.3f (alvo <= %.2f)" % (
                protocolo, razao(l, med(r, "python_%s" % protocolo)), alvo_python))
            escrever("inicio em dia %-5s jogo apos a resposta do manifesto = %.3f s (alvo <= %.3f)" % (
                protocolo, med(r, "em_dia_apos_manifesto_%s" % protocolo), alvo_em_dia))
        mb = r.get("_megabytes_zip")
        if mb and "resumo_launcher" in r:
            rl, ro = med(r, "resumo_launcher"), med(r, "resumo_openssl")
            escrever("resumo: launcher %.0f MB/s, openssl dgst %.0f MB/s, sha256sum %.0f MB/s: launcher/openssl = %.2f"
                     " (alvo >= 0.90)" % (mb / rl, mb / ro, mb / med(r, "resumo_sha256sum"), ro / rl))
            xl, xc = med(r, "extracao_launcher"), med(r, "extracao_launcher", "cpu_s")
            escrever("extracao: zipfile/launcher = %.2f (alvo >= 1.0)" % razao(med(r, "extracao_python"), xl))
            escrever("extracao: launcher/unzip tempo = %.2f (alvo <= 1.0), CPU = %.2f (alvo <= 1.5)" % (
                razao(xl, med(r, "extracao_unzip")), razao(xc, med(r, "extracao_unzip", "cpu_s"))))
            escrever("extracao: launcher/bsdtar tempo = %.2f, CPU = %.2f" % (
                razao(xl, med(r, "extracao_bsdtar")), razao(xc, med(r, "extracao_bsdtar", "cpu_s"))))
        for protocolo in a.protocolos:
            k = "launcher_%s" % protocolo
            if r.get(k, {}).get("rss_kb"):
                escrever("RSS do launcher (%s): %.1f MB (alvo < 64)" % (protocolo, med(r, k, "rss_kb") / 1024))
    for grande in ("completo", "muitos"):
        if grande in res and "pequeno" in res:
            for protocolo in a.protocolos:
                k = "launcher_%s" % protocolo
                c, p = res[grande].get(k, {}).get("rss_kb"), res["pequeno"].get(k, {}).get("rss_kb")
                if c and p:
                    escrever("RSS %s - pequeno (%s): %+.1f MB (alvo <= 8)" % (
                        grande, protocolo, (mediana(c) - mediana(p)) / 1024))
    if "quadro" in res:
        escrever("")
        escrever("== quadro (Google Benchmark, driver offscreen, mediana de 5 repeticoes)")
        for nome, v in sorted(res["quadro"].items()):
            if "Quadro" in nome:
                escrever("%-40s CPU %.1f us, %.2f%% de um nucleo a %d quadros/s" % (
                    nome, v["cpu_us"], v["cpu_us"] * FPS / 1e4, FPS))
            else:
                escrever("%-40s CPU %.1f ms" % (nome, v["cpu_us"] / 1000))
    if "leitura_json" in res:
        escrever("")
        escrever("== leitura do manifesto (programa do leitor JSON)")
        for linha in res["leitura_json"]["texto"].splitlines():
            escrever(linha)
        c = res["leitura_json"]["chaves_s"]
        if 10000 in c and 160000 in c and c[10000] > 0:
            escrever("leitura: 160k chaves / 10k chaves = %.1fx o tempo (alvo ~16x: linear)" % (c[160000] / c[10000]))
    if "tela_ociosa" in res:
        m = res["tela_ociosa"]["cpu_pct"]
        escrever("tela de trabalho ociosa, 10 s: %s%% de um nucleo (alvo < 2)" % resumo(m))
    return "\n".join(linhas)


def principal():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", required=True)
    p.add_argument("--lancamentos", required=True)
    p.add_argument("--launcher", required=True, help="the installed launcher's folder")
    p.add_argument("--etapas", required=True)
    p.add_argument("--quadro")
    p.add_argument("--leitura-json")
    p.add_argument("--variantes", default="pequeno,completo,muitos")
    p.add_argument("--protocolos", default="https,http")
    p.add_argument("--execucoes", type=int, default=5)
    p.add_argument("--execucoes-ociosa", type=int, default=3)
    a = p.parse_args()
    a.variantes = a.variantes.split(",")
    a.protocolos = a.protocolos.split(",")

    # A TERM ends the run like Ctrl-C: through the finally below, which stops nginx.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    bancada = Bancada(a)
    try:
        for variante in a.variantes:
            print("== %s" % variante, flush=True)
            bancada.preparar_variante(variante)
            bancada.instalacoes()
            print("  resumo e extracao sozinhos", flush=True)
            bancada.resumo_e_extracao()
        print("== leitura JSON, quadro e tela ociosa", flush=True)
        bancada.leitura_json()
        bancada.quadro()
        bancada.tela_ociosa()
    finally:
        bancada.encerrar()
        remover(bancada.trabalho)

    texto = relatorio(bancada.resultados, a)
    print(texto)
    carimbo = time.strftime("%Y%m%d-%H%M%S")
    with open(os.path.join(a.build, "resultados-%s.json" % carimbo), "w") as f:
        json.dump(bancada.resultados, f, indent=1)
    with open(os.path.join(a.build, "resultados-%s.txt" % carimbo), "w") as f:
        f.write(texto + "\n")
    print("\n(resultados em %s)" % os.path.join(a.build, "resultados-%s.*" % carimbo))
    return 0


if __name__ == "__main__":
    sys.exit(principal())
