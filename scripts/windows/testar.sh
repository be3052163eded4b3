#!/usr/bin/env bash
# The Windows part of the test suite: installs what it needs (when missing),
# builds the static dependencies (cached), cross-builds the launcher and its
# tests, and runs them under Wine in a fresh prefix, with a private Xvfb
# display for the tests that open windows.
# usage: [JOBS=n] scripts/windows/testar.sh   (JOBS: parallel compiles, default all cores;
# the tests run at most 8 at a time, fewer when JOBS says so)
set -euo pipefail
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$raiz"
jobs="${JOBS:-$(nproc)}"
testes=$((jobs < 8 ? jobs : 8))

bash scripts/instalar-dependencias.sh base windows
JOBS="$jobs" bash scripts/windows/dependencias.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

export WINEPREFIX="$raiz/build/windows-wine-$$"
xvfb_pid=
encerrar() {
  if [ -d "$WINEPREFIX" ]; then
    WINEPREFIX="$WINEPREFIX" timeout -k 5 30 wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
  fi
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap encerrar EXIT

trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number when it is ready.
numero="$(mktemp)"
Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp 9>"$numero" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 300); do
  [ -s "$numero" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -1 "$numero")"
rm -f "$numero"
[ "$DISPLAY" != ":" ] || { echo "Xvfb nao iniciou" >&2; exit 1; }

bash scripts/windows/wine-prefixo.sh "$WINEPREFIX"
# One wineserver for the whole run: every test's wine then starts in a fraction
# of a second instead of bringing a server up and down each time.
# The services that the first program brings up (winedevice, explorer) stay with
# that server and keep the standard streams they were given: they get none.
timeout -k 5 30 wineserver -p
# Wine's own log of that first start is shown when it fails, and it is tried once more.
log_wine="$(mktemp)"
for tentativa in 1 2; do
  if timeout -k 5 120 env WINEDEBUG=-all,err+all wine cmd.exe /c exit </dev/null >/dev/null 2>"$log_wine"; then
    break
  fi
  echo "Wine did not start cmd.exe (try $tentativa of 2); Wine's log:" >&2
  sed 's/^/  /' "$log_wine" >&2
  [ "$tentativa" -eq 1 ] || exit 1
done
rm -f "$log_wine"
ctest --preset windows -j "$testes"
