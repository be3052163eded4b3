#!/usr/bin/env bash
# Builds the static Windows libraries the launcher links (SDL2, SDL2_image with
# its stb backend, SDL2_ttf, freetype, libzip with bzip2; GoogleTest and
# cpp-httplib for the tests) from
# Debian's own pinned source packages, into one prefix kept in the build tree.
# The prefix carries a key of this recipe (this script, the toolchain file, the
# compiler, the host headers copied in); a later run with the same key does
# nothing, a changed recipe rebuilds it from scratch.
#
# usage: [JOBS=n] scripts/windows/dependencias.sh [pasta]   (default: build/windows-deps)
# The prefix is <pasta>/prefix. JOBS bounds the parallel compiles (default: all cores).
set -euo pipefail
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
base="$(realpath -m "${1:-$raiz/build/windows-deps}")"
prefixo="$base/prefix"
toolchain="$raiz/cmake/toolchain-mingw64.cmake"
triple=x86_64-w64-mingw32

# The source packages, pinned: freetype gets security point releases, and a
# new upload must be a deliberate change of this list (and so of the key).
pacotes=(
  libsdl2=2.26.5+dfsg-1
  libsdl2-image=2.6.3+dfsg-1
  libsdl2-ttf=2.20.1+dfsg-2
  freetype=2.12.1+dfsg-5+deb12u4
  libzip=1.7.3-1
  bzip2=1.0.8-5
  cpp-httplib=0.11.4+ds-1+deb12u1
)

versao_pacote() { dpkg-query -W -f='${Version}' "$1"; }

chave="$( {
  cat "$0" "$toolchain"
  "/usr/bin/$triple-g++-posix" --version | head -1
  echo "googletest $(versao_pacote googletest)"
  echo "nlohmann-json3-dev $(versao_pacote nlohmann-json3-dev)"
  echo "libz-mingw-w64-dev $(versao_pacote libz-mingw-w64-dev)"
} | sha256sum | cut -c1-16)"

if [ -f "$prefixo/.receita" ] && [ "$(cat "$prefixo/.receita")" = "$chave" ]; then
  echo "dependencias Windows em dia: $prefixo"
  exit 0
fi

echo "== dependencias Windows (receita $chave) em $base"
obra="$base/obra"
fontes="$base/fontes"
# A build cut short leaves no key behind, so the next run starts over.
rm -rf "$obra" "$prefixo"
mkdir -p "$obra" "$fontes" "$prefixo"

# apt with a private source list and private lists: the machine's apt
# configuration is not touched. The deb-src entry is the machine's own first
# deb stanza (bookworm main) with its type and suite changed.
aptsrc="$base/aptsrc"
mkdir -p "$aptsrc/lists/partial"
# Machines list their mirror either in deb822 form or in the one-line sources.list.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  lista="$aptsrc/src.sources"
  awk 'BEGIN{RS=""} NR==1{print; exit}' /etc/apt/sources.list.d/debian.sources |
    sed 's/^Types: deb$/Types: deb-src/; s/^Suites:.*/Suites: bookworm/' >"$lista"
else
  lista="$aptsrc/src.list"
  espelho=$(awk '$1 == "deb" && / bookworm / { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z+]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
  [ -n "$espelho" ] || { echo "no bookworm mirror in /etc/apt/sources.list" >&2; exit 2; }
  echo "deb-src $espelho bookworm main" >"$lista"
fi
apt_priv=(-o Dir::Etc::SourceList="$lista" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$aptsrc/lists" -o Dir::Cache="$aptsrc/cache")
mkdir -p "$aptsrc/cache/archives/partial"

baixados=1
for p in "${pacotes[@]}"; do
  nome="${p%%=*}"
  versao="${p#*=}"
  ls "$fontes/${nome}_${versao#*:}.dsc" >/dev/null 2>&1 || baixados=0
done
if [ $baixados -eq 0 ]; then
  apt-get -qq "${apt_priv[@]}" update
  (cd "$fontes" && apt-get -qq "${apt_priv[@]}" source --download-only "${pacotes[@]}")
fi

# Unpacks a source package (Debian's patches applied) and prints its folder.
desempacotar() {
  local nome="$1" versao="$2" destino="$obra/src-$1"
  # apt checked the files against the signed index; the .dsc signature adds nothing here.
  dpkg-source --no-check -x "$fontes/${nome}_${versao}.dsc" "$destino" >/dev/null
  echo "$destino"
}

comum=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DWINDEPS_PREFIX="$prefixo"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefixo" -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_PREFIX_PATH="$prefixo" -Wno-dev)
z="/usr/$triple/lib/libz.a"
zi="/usr/$triple/include"
jobs="${JOBS:-$(nproc)}"

construir() {
  local nome="$1" fonte="$2"
  shift 2
  echo "-- $nome"
  cmake -S "$fonte" -B "$obra/build-$nome" "${comum[@]}" "$@" >"$obra/$nome.log" 2>&1 ||
    { tail -40 "$obra/$nome.log"; exit 1; }
  { cmake --build "$obra/build-$nome" -j "$jobs" && cmake --install "$obra/build-$nome"; } >>"$obra/$nome.log" 2>&1 ||
    { tail -40 "$obra/$nome.log"; exit 1; }
}

versao_de() {
  local alvo="$1" p
  for p in "${pacotes[@]}"; do
    [ "${p%%=*}" = "$alvo" ] && { v="${p#*=}"; echo "${v#*:}"; return; }
  done
}

# SDL2 first (the others find it); its configure is long and serial, so the
# small libraries build beside it.
sdl2="$(desempacotar libsdl2 "$(versao_de libsdl2)")"
freetype="$(desempacotar freetype "$(versao_de freetype)")"
libzip="$(desempacotar libzip "$(versao_de libzip)")"
ttf="$(desempacotar libsdl2-ttf "$(versao_de libsdl2-ttf)")"
image="$(desempacotar libsdl2-image "$(versao_de libsdl2-image)")"
httplib="$(desempacotar cpp-httplib "$(versao_de cpp-httplib)")"
bzip2="$(desempacotar bzip2 "$(versao_de bzip2)")"

construir sdl2 "$sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF &
pid_sdl=$!
construir freetype "$freetype" -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$z" -DZLIB_INCLUDE_DIR="$zi" \
  -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
# bzip2 ships only a Unix makefile: its library is seven C files. BZ_EXPORT
# makes bzlib.h declare plain functions (without it, on Windows, it declares
# pointers to be filled from a DLL), for the library and for libzip alike.
echo "-- bzip2"
mkdir -p "$obra/build-bzip2"
(
  cd "$obra/build-bzip2"
  for c in blocksort huffman crctable randtable compress decompress bzlib; do
    "/usr/bin/$triple-gcc-posix" -O2 -DBZ_EXPORT -D_FILE_OFFSET_BITS=64 -c "$bzip2/$c.c" -o "$c.o"
  done
  "/usr/bin/$triple-ar" rcs libbz2.a ./*.o
) >"$obra/bzip2.log" 2>&1 || { tail -40 "$obra/bzip2.log"; exit 1; }
install -D -m 644 "$obra/build-bzip2/libbz2.a" "$prefixo/lib/libbz2.a"
install -D -m 644 "$bzip2/bzlib.h" "$prefixo/include/bzlib.h"
construir libzip "$libzip" -DENABLE_BZIP2=ON -DBZIP2_LIBRARY="$prefixo/lib/libbz2.a" \
  -DBZIP2_INCLUDE_DIR="$prefixo/include" -DCMAKE_C_FLAGS=-DBZ_EXPORT -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF \
  -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
  -DZLIB_LIBRARY="$z" -DZLIB_INCLUDE_DIR="$zi"
construir googletest /usr/src/googletest -Dgtest_disable_pthreads=OFF -DINSTALL_GTEST=ON
wait $pid_sdl
construir sdl2_ttf "$ttf" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
construir sdl2_image "$image" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
  -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF

# Header-only libraries, copied so that the host's /usr/include never joins
# the cross-build's include path: Debian's nlohmann-json header, and
# cpp-httplib's whole header (the host's is only the declarations of Debian's
# shared library), used plain (no OpenSSL) by the test servers.
mkdir -p "$prefixo/include"
cp -a /usr/include/nlohmann "$prefixo/include/"
cp "$httplib/httplib.h" "$prefixo/include/"

echo "$chave" >"$prefixo/.receita"
rm -rf "$obra"
echo "dependencias Windows prontas: $prefixo ($(du -sh "$prefixo" | cut -f1))"
