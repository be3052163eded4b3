#!/usr/bin/env bash
# Builds VelmoriaLauncher.exe, the static 64-bit Windows program, and puts it
# with its art in out/windows/VelmoriaLauncher. Extra arguments go to CMake's
# configure step, e.g. -DVELMORIA_SITE_URL=https://www.example.com
# JOBS bounds the parallel compiles (default: all cores).
set -euo pipefail
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$raiz"
jobs="${JOBS:-$(nproc)}"
bash scripts/instalar-dependencias.sh base windows
JOBS="$jobs" bash scripts/windows/dependencias.sh
cmake --preset windows -B build/windows-release -DVELMORIA_TESTES=OFF "$@" >/dev/null
cmake --build build/windows-release -j "$jobs"
destino="$raiz/out/windows/VelmoriaLauncher"
rm -rf "$destino"
cmake --install build/windows-release --prefix "$destino" >/dev/null
echo "pronto: $destino/VelmoriaLauncher.exe"
