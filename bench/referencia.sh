#!/usr/bin/env bash
# The naive shell pipeline the launcher is compared with: per package, curl to a
# .parcial file, mv, sha256sum, unzip, rm.
# usage: referencia.sh MANIFESTO_URL LISTA BASE [CA]
#   LISTA: one package a line, "url<TAB>arquivo<TAB>sha256", in install order
#   BASE:  the game goes into BASE/Velmoria
set -euo pipefail
manifesto=$1 lista=$2 base=$3
opcoes=(-sS --fail -A Velmoria-Launcher)
[ $# -ge 4 ] && opcoes+=(--cacert "$4")
destino=$base/Velmoria
tmp=$destino/_baixando
mkdir -p "$tmp"
curl "${opcoes[@]}" -o "$base/manifest.json" "$manifesto"
while IFS=$'\t' read -r url arquivo sha; do
  parcial=$tmp/${arquivo%.*}.parcial
  curl "${opcoes[@]}" -o "$parcial" "$url"
  mv "$parcial" "$tmp/$arquivo"
  echo "$sha  $tmp/$arquivo" | sha256sum -c --quiet -
  unzip -q -o "$tmp/$arquivo" -d "$destino"
  rm "$tmp/$arquivo"
done < "$lista"
rmdir "$tmp"
