#!/usr/bin/python3
"""The Windows executable's header, imports and resources, read back with pefile.

usage: recursos_test.py VelmoriaLauncher.exe vyl.png
"""
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

import pefile

EXE = None
LOGO = None

# What Windows itself provides; anything else would have to ship beside the exe.
DLLS_DO_SISTEMA = {
    "advapi32.dll", "bcrypt.dll", "crypt32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll",
    "ole32.dll", "oleaut32.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "version.dll",
    "winhttp.dll", "winmm.dll",
}

ASM = "{urn:schemas-microsoft-com:asm.v1}"
ASM3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
WS2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def recursos(pe, tipo):
    """{id: (language, bytes)} of one resource type."""
    achados = {}
    for entrada in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entrada.id != tipo:
            continue
        for item in entrada.directory.entries:
            for lingua in item.directory.entries:
                dados = lingua.data.struct
                achados[item.id] = (lingua.id, pe.get_data(dados.OffsetToData, dados.Size))
    return achados


class Executavel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE)

    def test_gui_de_64_bits_para_windows_6_0(self):
        cabecalho = self.pe.OPTIONAL_HEADER
        self.assertEqual(self.pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        self.assertEqual(cabecalho.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])
        self.assertEqual((cabecalho.MajorSubsystemVersion, cabecalho.MinorSubsystemVersion), (6, 0))
        self.assertEqual((cabecalho.MajorOperatingSystemVersion, cabecalho.MinorOperatingSystemVersion), (6, 0))

    def test_ciente_do_servidor_de_terminal(self):
        # Without the flag a Terminal Server gives the program a private Windows
        # folder of the user's, and the system's Fonts folder is not there.
        self.assertTrue(self.pe.OPTIONAL_HEADER.IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE)

    def test_so_dlls_do_sistema(self):
        importadas = {e.dll.decode().lower() for e in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(importadas, DLLS_DO_SISTEMA)
        self.assertIn("winhttp.dll", importadas)
        self.assertIn("bcrypt.dll", importadas)

    def test_todos_os_recursos_na_lingua_neutra(self):
        for tipo in (pefile.RESOURCE_TYPE[n] for n in ("RT_VERSION", "RT_GROUP_ICON", "RT_ICON", "RT_MANIFEST")):
            for ident, (lingua, _) in recursos(self.pe, tipo).items():
                self.assertEqual(lingua, 0, f"type {tipo} id {ident}")

    def test_bloco_de_versao(self):
        fixo = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixo.FileVersionMS, fixo.FileVersionLS), (0x00010000, 0))
        self.assertEqual((fixo.ProductVersionMS, fixo.ProductVersionLS), (0x00010000, 0))
        self.assertEqual((fixo.FileFlagsMask, fixo.FileFlags), (0x3F, 0))
        self.assertEqual(fixo.FileOS, 4)
        self.assertEqual((fixo.FileType, fixo.FileSubtype), (1, 0))
        self.assertEqual((fixo.FileDateMS, fixo.FileDateLS), (0, 0))
        tabelas = {}
        traducoes = None
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                tabelas = {t.LangID: t.entries for t in info.StringTable}
            elif info.Key == b"VarFileInfo":
                traducoes = [v.entry for v in info.Var]
        self.assertEqual(list(tabelas), [b"000004b0"])
        self.assertEqual(tabelas[b"000004b0"], {
            b"CompanyName": b"QuillmoorGames",
            b"ProductName": b"Velmoria Launcher",
            b"ProductVersion": b"1.0.0.0",
            b"FileVersion": b"1.0.0.0",
            b"OriginalFilename": b"VelmoriaLauncher.exe",
            b"InternalName": b"VelmoriaLauncher",
            b"FileDescription": b"VelmoriaLauncher.exe",
        })
        self.assertEqual(traducoes, [{b"Translation": "0x0000 0x04b0"}])

    def test_grupo_de_icones_com_cinco_png(self):
        grupos = recursos(self.pe, pefile.RESOURCE_TYPE["RT_GROUP_ICON"])
        self.assertEqual(list(grupos), [1])
        grupo = grupos[1][1]
        reservado, tipo, quantos = struct.unpack_from("<HHH", grupo)
        self.assertEqual((reservado, tipo, quantos), (0, 1, 5))
        icones = recursos(self.pe, pefile.RESOURCE_TYPE["RT_ICON"])
        vistos = []
        for i in range(quantos):
            largura, altura, _, _, planos, bits, tamanho, ident = struct.unpack_from("<BBBBHHIH", grupo, 6 + 14 * i)
            png = icones[ident][1]
            self.assertEqual(len(png), tamanho)
            self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
            l, a, profundidade, cor = struct.unpack(">IIBB", png[16:26])
            self.assertEqual((l % 256, a % 256), (largura, altura))
            # 8 bits per channel, red, green, blue and alpha.
            self.assertEqual((profundidade, cor), (8, 6))
            self.assertEqual((planos, bits), (1, 32))
            vistos.append((ident, l, a))
        self.assertEqual(vistos, [(1, 16, 16), (2, 32, 32), (3, 48, 48), (4, 64, 64), (5, 128, 127)])

    def test_o_maior_icone_e_o_logo(self):
        icones = recursos(self.pe, pefile.RESOURCE_TYPE["RT_ICON"])

        def rgba(*entrada, dados=None):
            return subprocess.run(["/usr/bin/convert", *entrada, "rgba:-"], input=dados, capture_output=True,
                                  check=True).stdout

        esperado = rgba(LOGO, "-background", "none", "-resize", "128x127!")
        self.assertEqual(rgba("png:-", dados=icones[5][1]), esperado)

    def test_manifesto(self):
        manifestos = recursos(self.pe, pefile.RESOURCE_TYPE["RT_MANIFEST"])
        self.assertEqual(list(manifestos), [1])
        raiz = ET.fromstring(manifestos[1][1])
        identidade = raiz.find(f"{ASM}assemblyIdentity")
        self.assertEqual(identidade.attrib, {"type": "win32", "name": "Rezi", "version": "1.0.0.0"})
        sistemas = [s.get("Id") for s in raiz.iter(f"{COMPAT}supportedOS")]
        self.assertEqual(sistemas, [
            "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
            "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
            "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
            "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
            "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10
        ])
        self.assertEqual(raiz.find(f".//{WS2016}longPathAware").text, "true")
        dependencia = raiz.find(f"{ASM}dependency/{ASM}dependentAssembly/{ASM}assemblyIdentity")
        self.assertEqual(dependencia.attrib, {
            "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
            "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*",
        })
        nivel = raiz.find(f".//{ASM3}requestedExecutionLevel")
        self.assertEqual(nivel.attrib, {"level": "asInvoker", "uiAccess": "false"})


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    EXE, LOGO = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v"])
