#!/usr/bin/env bash
# The README's first command. Builds the launcher (release), installs it into
# build/demo/, writes a small demo release of this project's own (three packages,
# one of them codigo.zip with a stand-in game named Velmoria.exe), serves it on
# 127.0.0.1 with a static HTTP server on a free port, and runs the installed
# launcher against it in a real window. Run it again: the second start finds
# everything up to date and fetches only the manifest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar-dependencias.sh base
cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-$(nproc)}"

demo=build/demo
launcher="$demo/Velmoria Launcher"
release="$demo/release"
mkdir -p "$demo"
cmake --install build/release --prefix "$launcher" >/dev/null
# The player's own file, copied beside the game at every start; kept once written.
[ -f "$launcher/server_config.txt" ] || printf 'servidor=127.0.0.1\nporta=7171\n' >"$launcher/server_config.txt"

servidor=""
xvfb=""
xvfb_numero=""
terminar() {
  [ -n "$servidor" ] && kill "$servidor" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ -n "$xvfb_numero" ] && rm -f "$xvfb_numero"
  true
}
trap terminar EXIT

# The release server: Python's static file server on a port the system picks.
rm -rf "$release"
mkdir -p "$release"
registro_servidor="$demo/servidor.log"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$release" >"$registro_servidor" 2>&1 &
servidor=$!
porta=""
for _ in $(seq 100); do
  porta=$(sed -n 's/^Serving HTTP on .* port \([0-9][0-9]*\).*/\1/p' "$registro_servidor" | head -1)
  [ -n "$porta" ] && break
  sleep 0.1
done
[ -n "$porta" ] || { echo "the release server did not start:" >&2; cat "$registro_servidor" >&2; exit 1; }
python3 demo/fazer_release.py "$release" "http://127.0.0.1:$porta" build/release/demo/jogo/Velmoria.exe
echo "release served at http://127.0.0.1:$porta/manifest.json"

if [ -z "${DISPLAY:-}" ]; then
  xvfb_numero=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$xvfb_numero" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$xvfb_numero" ] && break; sleep 0.1; done
  [ -s "$xvfb_numero" ] || { echo "no DISPLAY, and Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$xvfb_numero")"
  echo "no DISPLAY: the launcher runs on a virtual display (Xvfb $DISPLAY); a screenshot goes to $demo/tela.png"
fi

rm -f "$launcher/Velmoria/jogo_iniciado.txt"
QUILLMOOR_MANIFESTO_URL="http://127.0.0.1:$porta/manifest.json" "$launcher/VelmoriaLauncher" &
pid=$!
if [ -n "$xvfb" ]; then
  for _ in $(seq 100); do
    xwininfo -root -tree 2>/dev/null | grep -q Launcher && break
    sleep 0.05
  done
  sleep 0.3
  import -window root "$demo/tela.png" 2>/dev/null || true
fi
status=0
wait "$pid" || status=$?
echo "launcher exit status: $status"

# The game is started without being waited for: give the stand-in a moment.
for _ in $(seq 50); do [ -s "$launcher/Velmoria/jogo_iniciado.txt" ] && break; sleep 0.1; done
echo "--- installed-state record ($launcher/instalado.json):"
cat "$launcher/instalado.json" 2>/dev/null || echo "(none)"
echo
echo "--- what the started game recorded ($launcher/Velmoria/jogo_iniciado.txt):"
cat "$launcher/Velmoria/jogo_iniciado.txt" 2>/dev/null || echo "(the game was not started)"
echo "--- requests the release server answered:"
grep '"GET ' "$registro_servidor" | sed 's/.*"\(GET [^"]*\)".*/\1/' || true
exit "$status"
