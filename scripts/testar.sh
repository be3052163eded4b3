#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test (the end-to-end ones in a window
# on Xvfb), then the concurrency tests under ThreadSanitizer, then the Windows
# cross-build and its tests under Wine, then a short seeded fuzzing pass.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/instalar-dependencias.sh
# JOBS bounds the parallel compiles (default: all cores) and, below 8, the tests run at once.
jobs="${JOBS:-$(nproc)}"
export JOBS="$jobs"
testes=$((jobs < 8 ? jobs : 8))
# Every ctest summary also goes here, for the one closing line of the whole suite.
resumo=$(mktemp)

echo "== ASan + UBSan"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$testes" --label-exclude e2e | tee -a "$resumo"

echo "== End to end: the installed launcher in a window on Xvfb"
# Xvfb picks a free display and writes its number to the descriptor given.
xvfb_numero=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$xvfb_numero" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$xvfb_numero"' EXIT
for _ in $(seq 100); do
  [ -s "$xvfb_numero" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$xvfb_numero" ] || { echo "Xvfb gave no display" >&2; exit 1; }
DISPLAY=":$(tr -d '[:space:]' <"$xvfb_numero")" ctest --preset ci -j "$testes" --label-regex e2e | tee -a "$resumo"
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
trap - EXIT
rm -f "$xvfb_numero"
echo "screenshots: build/ci/artefatos/"

echo "== ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$testes" | tee -a "$resumo"

echo "== Windows (mingw-w64 cross-build, tests under Wine)"
bash scripts/windows/testar.sh | tee -a "$resumo"

echo "== Fuzzing: a short seeded pass from the committed corpus"
bash scripts/fuzz.sh

total=$(grep -Eo 'tests failed out of [0-9]+' "$resumo" | awk '{s += $NF} END {print s + 0}')
pulados=$(grep -Ec '^[[:space:]]+[0-9]+ - .*\(Skipped\)$' "$resumo" || true)
rm -f "$resumo"
echo "suite: $((total - pulados)) passed, 0 failed, $pulados skipped"
