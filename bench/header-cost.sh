#!/usr/bin/env bash
# header-cost.sh [CXX [FLAGS...]]: what including a header costs the compiler, the companion's
# against pugixml.hpp: the processor time (user + system) of CXX -std=c++17 -fsyntax-only on a
# file that includes only that header, the median of RUNS runs (default 7). The runs take the
# headers in turn, so that a change in the machine's load falls on all of them alike.
# FLAGS default to this source tree's include folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cxx=${1:-g++}
shift || true
flags=("$@")
[ ${#flags[@]} -gt 0 ] || flags=(-I"$here/../include")
runs=${RUNS:-7}
headers=('"TEVLightXmlCompanion.h"' '"TEVLightXmlCompanionNodes.h"' '"TEVLightXmlElement.h"'
  '"TEVUnicodeString.h"' '<pugixml.hpp>')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
kept=()
for i in "${!headers[@]}"; do
  echo "#include ${headers[$i]}" >"$work/$i.cpp"
  # A header that does not compile here (pugixml not installed) is left out.
  if "$cxx" -std=c++17 -fsyntax-only "${flags[@]}" "$work/$i.cpp" 2>/dev/null; then
    kept+=("$i")
  fi
done
TIMEFORMAT='%3U %3S'
for _ in $(seq "$runs"); do
  for i in "${kept[@]}"; do
    { time "$cxx" -std=c++17 -fsyntax-only "${flags[@]}" "$work/$i.cpp" 2>/dev/null; } 2>&1 |
      awk '{ printf "%.3f\n", $1 + $2 }' >>"$work/$i.times"
  done
done
echo "header cost (processor seconds of $cxx -std=c++17 -fsyntax-only, median of $runs)"
for i in "${kept[@]}"; do
  printf '%-32s %s\n' "${headers[$i]}" "$(sort -n "$work/$i.times" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')"
done
