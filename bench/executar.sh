#!/usr/bin/env bash
# The benchmark in one command: installs its tools, builds the launcher (release) and
# the benchmark's programs, makes the seeded releases once (cached under build/bench),
# then measures and prints. Run by hand, not by CI.
# usage: bash bench/executar.sh [--rapido] [options of bench/medir.py]
#   --rapido  the small and the many-files releases only, 3 runs (a few minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$PWD
build=$raiz/build/bench

extra=()
variantes=pequeno,completo,muitos
for arg in "$@"; do
  case "$arg" in
    --rapido) variantes=pequeno,muitos; extra+=(--execucoes 3 --execucoes-ociosa 1) ;;
    *) extra+=("$arg") ;;
  esac
done

bash scripts/instalar-dependencias.sh base bench

# The full release (0.9 GB of archives) and one extraction of it at a time (1.2 GB),
# with room to spare for the other contenders' leftovers while they are removed.
livre_kb=$(df -Pk "$raiz" | awk 'NR == 2 { print $4 }')
if [ "$livre_kb" -lt $((6 * 1024 * 1024)) ]; then
  echo "bench: menos de 6 GB livres em $raiz; libere espaco antes de medir" >&2
  exit 1
fi

# A few cores are enough; other work on the machine keeps the rest.
jobs=$(( $(nproc) > 6 ? 6 : $(nproc) ))
# Release flags, with the tests' tree configured for the screen's frame benchmark;
# only the programs measured here are built.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORIA_TESTES=ON -DVELMORIA_BENCH=ON >/dev/null
alvos=(VelmoriaLauncher velmoria_jogo_ficticio velmoria_etapas quadro_bench)
# The JSON reader's own measuring program, where the tree has it.
[ -f bench/leitura_json.cpp ] && alvos+=(velmoria_leitura_json)
cmake --build "$build" -j "$jobs" --target "${alvos[@]}"

# The one-folder installation, as a player gets it, with the player's settings beside it.
launcher=$build/instalacao
rm -rf "$launcher"
cmake --install "$build" --prefix "$launcher" >/dev/null
printf 'servidor=127.0.0.1\nporta=7777\n' > "$launcher/server_config.txt"

jogo=$build/demo/jogo/Velmoria.exe
[ -x "$jogo" ] || { echo "bench: o jogo substituto nao foi construido ($jogo)" >&2; exit 1; }
IFS=, read -ra lista <<< "$variantes"
for v in "${lista[@]}"; do
  /usr/bin/python3 bench/gerar_lancamento.py --variante "$v" --jogo "$jogo" --saida "$build/lancamentos/$v"
done

quadro=$build/tests/screen/quadro_bench
/usr/bin/python3 bench/medir.py --build "$build" --lancamentos "$build/lancamentos" --launcher "$launcher" \
  --etapas "$build/bench/velmoria_etapas" --quadro "$quadro" --leitura-json "$build/bench/velmoria_leitura_json" --variantes "$variantes" "${extra[@]}"
