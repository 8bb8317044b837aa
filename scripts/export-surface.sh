#!/bin/sh
# Usage: export-surface.sh LIBRARY REGEX
# Fails, listing them, when the shared LIBRARY exports a symbol (demangled) that REGEX does not
# match. The symbols the linker itself defines in every library are not the library's.
# Addresses are cut off by field, not by column: they are 8 or 16 digits wide.
set -eu
library=$1 allowed=$2
[ -f "$library" ] || { echo "FAILED: no $library"; exit 1; }
exported=$(nm -D --defined-only -C "$library" | awk '$2 ~ /^[TWDBRVui]$/' |
  sed -E 's/^[0-9a-fA-F]+ [A-Za-z] //' | grep -Ev '^(__bss_start|_edata|_end|_init|_fini)$' || true)
[ -n "$exported" ] || { echo "FAILED: $library exports nothing"; exit 1; }
if echo "$exported" | grep -Ev "$allowed"; then
  echo "FAILED: $library exports the symbols above"
  exit 1
fi
echo "ok: $(echo "$exported" | wc -l) symbols, all of the interface"
