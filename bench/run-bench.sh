#!/usr/bin/env bash
# run-bench.sh [BUILD_DIR]: builds the benchmarks in Release (default build dir: build/bench),
# makes the 100 MB document there, and prints the tables of tevlightxml_bench and then of
# tevlightxml_hostile. Run install-peers.sh first for the peers' figures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath -m "${1:-$here/../build/bench}")  # the preset is applied from the root
(cd "$here/.." && cmake --preset bench -B "$build" >&2)
cmake --build "$build" --target tevlightxml_bench tevlightxml_hostile tevlightxml_bench_big >&2
"$build/bench/tevlightxml_bench" --big "$build/bench/big.xml"
echo
"$build/bench/tevlightxml_hostile"
