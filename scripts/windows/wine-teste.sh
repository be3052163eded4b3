#!/usr/bin/env bash
# The cross-build's test emulator: runs one Windows program under Wine, under a
# time limit, in the prefix of $WINEPREFIX (made on first use when missing).
# Wine's console output ends lines in CR LF; the CRs are dropped so that ctest
# and GoogleTest's test discovery read plain lines.
#
# A start that Wine itself fails (a busy or dying wineserver, a prefix being
# brought up) ends with a status but without the program ever running, which a
# test cannot tell from a failure of its own. Wine's loader says when it has
# mapped the program (the loaddll channel): when that never came, Wine's own
# log of the start is printed and the start is tried once more. A program that
# ran is never started again, whatever its status.
set -uo pipefail
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$raiz/build/windows-wine}" WINEARCH=win64
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine's errors and the loader's trace are kept apart from the program's own
# stderr (below); everything else of Wine's stays quiet.
export WINEDEBUG="${WINEDEBUG:--all},err+all,+loaddll"
if [ ! -f "$WINEPREFIX/.velmoria-pronto" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    [ -f "$WINEPREFIX/.velmoria-pronto" ] || bash "$raiz/scripts/windows/wine-prefixo.sh" "$WINEPREFIX"
  ) 9>"$WINEPREFIX.lock"
fi

programa="$(basename "$1")"
temporaria="$(mktemp -d)"
trap 'rm -rf "$temporaria"' EXIT

# Splits Wine's stderr: lines of Wine's debug channels ("0024:err:..." and the
# loader's "...:trace:loaddll:...") go to the log, the program's own lines
# through. The mark is made once the loader has mapped the program itself.
filtrar() {
  local linha
  while IFS= read -r linha || [ -n "$linha" ]; do
    linha="${linha%$'\r'}"
    if [[ "$linha" =~ ^[0-9a-f]{4}:(err|warn|fixme|trace): ]]; then
      printf '%s\n' "$linha" >>"$temporaria/log"
      if [[ "$linha" == *":trace:loaddll:"*"${programa}\" at "*": native"* ]]; then
        : >"$temporaria/iniciou"
      fi
    else
      printf '%s\n' "$linha" >&2
    fi
  done
}

iniciar() {
  rm -f "$temporaria/log" "$temporaria/iniciou" "$temporaria/erros"
  mkfifo "$temporaria/erros"
  filtrar <"$temporaria/erros" &
  local filtro=$!
  timeout --foreground -k 10 "${VELMORIA_WINE_PRAZO:-120}" wine "$@" 2>"$temporaria/erros" | tr -d '\r'
  local estado=${PIPESTATUS[0]}
  # A service that the program brought up may hold the stream after the
  # program's end: the filter is given a moment, not waited for without end.
  for _ in $(seq 50); do
    kill -0 "$filtro" 2>/dev/null || break
    sleep 0.1
  done
  kill "$filtro" 2>/dev/null
  wait "$filtro" 2>/dev/null
  return "$estado"
}

for tentativa in 1 2; do
  iniciar "$@"
  estado=$?
  if [ "$estado" -eq 0 ] || [ -e "$temporaria/iniciou" ]; then
    exit "$estado"
  fi
  {
    echo "wine-teste: Wine did not start $programa (status $estado, try $tentativa of 2); Wine's log:"
    sed 's/^/  /' "$temporaria/log" 2>/dev/null
  } >&2
done
exit "$estado"
