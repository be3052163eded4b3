#!/usr/bin/env bash
# Makes a fresh 64-bit Wine prefix for unattended runs: no crash dialog (an
# unhandled crash then ends the process instead of waiting for a click), no
# Mono or Gecko installers. Every wine call is under a time limit.
# usage: scripts/windows/wine-prefixo.sh PASTA
set -euo pipefail
prefixo="$(realpath -m "$1")"
rm -rf "$prefixo"
mkdir -p "$(dirname "$prefixo")"
export WINEPREFIX="$prefixo" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout -k 10 180 wineboot -i >/dev/null 2>&1
timeout -k 10 120 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
timeout -k 10 120 wineserver -w
touch "$prefixo/.velmoria-pronto"
