#!/usr/bin/env bash
# The cross-build's test emulator: runs one Windows program under Wine, under a
# time limit, in the prefix of $WINEPREFIX (made on first use when missing).
# Wine's console output ends lines in CR LF; the CRs are dropped so that ctest
# and GoogleTest's test discovery read plain lines.
set -uo pipefail
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$raiz/build/windows-wine}" WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$WINEPREFIX/.velmoria-pronto" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    [ -f "$WINEPREFIX/.velmoria-pronto" ] || bash "$raiz/scripts/windows/wine-prefixo.sh" "$WINEPREFIX"
  ) 9>"$WINEPREFIX.lock"
fi
timeout --foreground -k 10 "${VELMORIA_WINE_PRAZO:-120}" wine "$@" 2> >(tr -d '\r' >&2) | tr -d '\r'
