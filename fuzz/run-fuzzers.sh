#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each for SECONDS (default 30) from the kept corpus, plus
# the shared XML corpus as extra seeds when it is present. Any finding fails the run.
# Usage: fuzz/run-fuzzers.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-30}
build=${2:-$root/build/fuzz}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTEVLIGHTXML_BUILD_FUZZERS=ON -DBUILD_TESTING=OFF \
  -DTEVLIGHTXML_BUILD_TOOL=OFF -DTEVLIGHTXML_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" --target FuzzParse FuzzRoundTrip FuzzFormatter FuzzTree
shared=$root/../shared/corpus
for target in FuzzParse FuzzRoundTrip FuzzFormatter FuzzTree; do
  work=$build/work/$target
  mkdir -p "$work"
  seeds=("$here/corpus/$target")
  if [ -d "$shared" ] && { [ "$target" = FuzzParse ] || [ "$target" = FuzzRoundTrip ]; }; then
    seeds+=("$shared")
  fi
  echo "== $target for ${seconds}s"
  (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/$target" -max_total_time="$seconds" \
    -max_len=65536 -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 "$work" "${seeds[@]}" \
    2>&1 | tail -n 12)
  # libFuzzer exits non-zero on a finding; pipefail carries it here.
done
echo "fuzzers ran without findings"
