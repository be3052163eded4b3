#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test, idempotently:
# apt-get update runs once, and only when something is missing.
# usage: scripts/instalar-dependencias.sh [grupo ...]   (default: base windows)
#   base     native build, tests, demo release, fuzzing
#   windows  mingw-w64 cross-build and Wine tests
#   bench    the benchmark's extra tools
set -euo pipefail

base=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev
  libcurl4-openssl-dev libzip-dev libssl-dev nlohmann-json3-dev libfontconfig-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev
  fonts-dejavu-core openssl python3 xvfb xauth x11-utils imagemagick
  clang-14 libclang-rt-14-dev
)
windows=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev wine64 wine imagemagick python3-pefile dpkg-dev locales
)
bench=(nginx-light curl unzip libarchive-tools time python3 linux-perf hyperfine)

grupos=("$@")
[ ${#grupos[@]} -gt 0 ] || grupos=(base windows)

pedidos=()
for g in "${grupos[@]}"; do
  case "$g" in
    base) pedidos+=("${base[@]}") ;;
    windows) pedidos+=("${windows[@]}") ;;
    bench) pedidos+=("${bench[@]}") ;;
    *) echo "grupo desconhecido: $g" >&2; exit 2 ;;
  esac
done

faltando=()
for p in "${pedidos[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    faltando+=("$p")
  fi
done

if [ ${#faltando[@]} -eq 0 ]; then
  exit 0
fi

echo "instalando: ${faltando[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
# Packages whose maintainer scripts would start a service (nginx) must not do so here.
policy=/usr/sbin/policy-rc.d
criou_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
  "${sudo_cmd[@]}" chmod +x "$policy"
  criou_policy=1
fi
trap '[ $criou_policy -eq 1 ] && "${sudo_cmd[@]}" rm -f "$policy"' EXIT
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${faltando[@]}" >/dev/null
