#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (preset fuzz, build/fuzz) and runs each
# for a fixed number of executions from the committed corpus in fuzz/corpus,
# with a fixed seed, side by side. Without -n each target gets a short pass
# (about 15 s each), which is what the test suite runs.
#
#   bash scripts/fuzz.sh                      # the short pass
#   bash scripts/fuzz.sh -n 10000000 -j 4     # a long pass, 4 targets at a time
#   bash scripts/fuzz.sh -n 100000 membro     # one target
#
# Prints, per target, the executions, the time, the coverage reached and the
# outcome; an input that breaks a promise is kept in build/fuzz/achados/ and
# the script exits non-zero. The committed corpus is never changed: new inputs
# go to build/fuzz/trabalho/<target>, emptied at every start.
set -euo pipefail
cd "$(dirname "$0")/.."

execucoes=""
paralelos=4
semente=1
while getopts "n:j:s:" opcao; do
    case "$opcao" in
        n) execucoes="$OPTARG" ;;
        j) paralelos="$OPTARG" ;;
        s) semente="$OPTARG" ;;
        *) echo "uso: $0 [-n execucoes] [-j paralelos] [-s semente] [alvo...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
alvos=("$@")
[ ${#alvos[@]} -gt 0 ] || alvos=(manifesto registro membro extracao)

# The short pass: executions per target for about 15 s each on this kind of machine.
declare -A curto=([manifesto]=300000 [registro]=120000 [membro]=250000 [extracao]=40000)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" --target $(printf 'fuzz_%s ' "${alvos[@]}") >/dev/null

saida=build/fuzz
rm -rf "$saida/trabalho" "$saida/registros"
mkdir -p "$saida/achados" "$saida/registros"
rascunho=$(mktemp -d "${TMPDIR:-/tmp}/velmoria-fuzz.XXXXXX")
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    rm -rf "$rascunho"
    rascunho=$(mktemp -d /dev/shm/velmoria-fuzz.XXXXXX)
fi
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$rascunho"' EXIT

rodar() {
    local alvo=$1 n=$2
    mkdir -p "$saida/trabalho/$alvo"
    VELMORIA_FUZZ_RASCUNHO="$rascunho" "$saida/fuzz/fuzz_$alvo" \
        -runs="$n" -seed="$semente" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$saida/achados/$alvo-" \
        "$saida/trabalho/$alvo" "fuzz/corpus/$alvo" >"$saida/registros/$alvo.log" 2>&1
}

declare -A pid_de resultado
inicio=$(date +%s)
for alvo in "${alvos[@]}"; do
    [ -d "fuzz/corpus/$alvo" ] || { echo "alvo desconhecido: $alvo" >&2; exit 2; }
    while [ "$(jobs -rp | wc -l)" -ge "$paralelos" ]; do
        sleep 1
    done
    rodar "$alvo" "${execucoes:-${curto[$alvo]}}" &
    pid_de[$alvo]=$!
    pids+=("$!")
done

falhou=0
for alvo in "${alvos[@]}"; do
    if wait "${pid_de[$alvo]}"; then resultado[$alvo]=ok; else resultado[$alvo]=FALHOU; falhou=1; fi
done

printf '%-10s %12s %8s %10s %6s %8s  %s\n' alvo execucoes segundos exec/s cov corpus resultado
for alvo in "${alvos[@]}"; do
    log="$saida/registros/$alvo.log"
    feitas=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    segundos=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    por_segundo=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    corpus=$(grep -o 'corp: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    printf '%-10s %12s %8s %10s %6s %8s  %s\n' "$alvo" "${feitas:--}" "${segundos:--}" "${por_segundo:--}" \
        "${cov:--}" "${corpus:--}" "${resultado[$alvo]}"
    if [ "${resultado[$alvo]}" != ok ]; then
        grep -E 'promessa quebrada|ERROR|SUMMARY|Test unit written' "$log" | head -5 | sed 's/^/    /'
    fi
done
echo "em $(($(date +%s) - inicio)) s; registros em $saida/registros"
exit "$falhou"
