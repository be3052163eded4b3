#!/usr/bin/python3
"""The cross-build's test emulator (scripts/windows/wine-teste.sh) with a stand-in
for wine on PATH: a start that Wine fails before the program runs is reported
with Wine's log and tried once more; a program that ran is never started again.

usage: wine_teste_test.py WINE_TESTE
"""
import os
import stat
import subprocess
import sys
import tempfile
import textwrap
import unittest

WINE_TESTE = None

# Each call appends a line to the calls file, then acts as the mode for that
# call says ("antes": Wine fails before mapping the program; "programa": the
# program runs and exits with the status given).
WINE_FALSO = textwrap.dedent(r"""
    #!/bin/bash
    echo "$*" >>"$FALSO_CHAMADAS"
    n=$(wc -l <"$FALSO_CHAMADAS")
    modo=$(sed -n "${n}p" "$FALSO_MODOS")
    nome=$(basename "$1")
    case "$modo" in
      antes)
        echo "0009:err:environ:init_peb starting L\"Z:\\x\\$nome\" failed" >&2
        echo "wine client error:0: read: Connection reset by peer" >&2
        exit 1 ;;
      programa*)
        echo '0024:trace:loaddll:build_module Loaded L"C:\\windows\\system32\\kernel32.dll" at 7B600000: builtin' >&2
        echo "0024:trace:loaddll:build_module Loaded L\"Z:\\x\\$nome\" at 0000000140000000: native" >&2
        printf 'Running main()
linha dois
'
        echo "0024:err:ole:some_failure of Wine's own" >&2
        echo "saida de erro do programa" >&2
        exit "${modo#programa }" ;;
    esac
    """).lstrip()


class EmuladorWine(unittest.TestCase):
    def setUp(self):
        self.pasta = tempfile.mkdtemp()
        bin_ = os.path.join(self.pasta, "bin")
        os.mkdir(bin_)
        wine = os.path.join(bin_, "wine")
        with open(wine, "w") as f:
            f.write(WINE_FALSO)
        os.chmod(wine, stat.S_IRWXU)
        prefixo = os.path.join(self.pasta, "prefixo")
        os.mkdir(prefixo)
        open(os.path.join(prefixo, ".velmoria-pronto"), "w").close()
        self.chamadas = os.path.join(self.pasta, "chamadas")
        self.modos = os.path.join(self.pasta, "modos")
        self.ambiente = dict(os.environ, PATH=bin_ + ":" + os.environ["PATH"], WINEPREFIX=prefixo,
                             FALSO_CHAMADAS=self.chamadas, FALSO_MODOS=self.modos)
        self.ambiente.pop("WINEDEBUG", None)

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.pasta], check=True)

    def executar(self, *modos):
        with open(self.modos, "w") as f:
            f.write("\n".join(modos) + "\n")
        r = subprocess.run([WINE_TESTE, "/caminho/de/teste_test.exe", "--gtest_list_tests"], env=self.ambiente,
                           capture_output=True, text=True, timeout=60)
        with open(self.chamadas) as f:
            chamadas = f.read().splitlines()
        return r, chamadas

    def test_o_programa_que_rodou_nunca_e_iniciado_de_novo(self):
        for estado in (0, 1, 3):
            with self.subTest(estado=estado):
                if os.path.exists(self.chamadas):
                    os.remove(self.chamadas)
                r, chamadas = self.executar("programa %d" % estado, "programa 0")
                self.assertEqual(len(chamadas), 1)
                self.assertEqual(chamadas[0], "/caminho/de/teste_test.exe --gtest_list_tests")
                self.assertEqual(r.returncode, estado)
                self.assertEqual(r.stdout, "Running main()\nlinha dois\n")
                # The program's own stderr comes through; Wine's channels do not.
                self.assertEqual(r.stderr, "saida de erro do programa\n")

    def test_falha_do_wine_antes_do_programa_mostra_o_log_e_tenta_uma_vez_mais(self):
        r, chamadas = self.executar("antes", "programa 0")
        self.assertEqual(len(chamadas), 2)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout, "Running main()\nlinha dois\n")
        self.assertIn("Wine did not start teste_test.exe (status 1, try 1 of 2)", r.stderr)
        self.assertIn("init_peb", r.stderr)
        self.assertIn("wine client error", r.stderr)

    def test_duas_falhas_do_wine_terminam_com_o_estado_dele(self):
        r, chamadas = self.executar("antes", "antes", "programa 0")
        self.assertEqual(len(chamadas), 2)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, "")
        self.assertIn("try 2 of 2", r.stderr)


if __name__ == "__main__":
    WINE_TESTE = sys.argv.pop(1)
    unittest.main(verbosity=2)
