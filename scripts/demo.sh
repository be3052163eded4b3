#!/usr/bin/env bash
# Builds and installs the launcher, then runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar-dependencias.sh base
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
destino=build/demo/launcher
cmake --install build/release --prefix "$destino" >/dev/null
"$destino/VelmoriaLauncher"
