#!/usr/bin/env bash
# Compiles the named UTF-8 locales into a folder of the build tree (LOCPATH),
# where they serve the language tests only; the machine's locales stay as they
# are. Locales already compiled are kept.
# usage: preparar_locales.sh PASTA LOCALE...
set -euo pipefail
pasta="$1"
shift
mkdir -p "$pasta"
for locale in "$@"; do
  [ -f "$pasta/$locale.UTF-8/LC_MESSAGES/SYS_LC_MESSAGES" ] && continue
  localedef -i "$locale" -f UTF-8 "$pasta/$locale.UTF-8"
done
