#!/usr/bin/env bash
# Builds the fuzzers with clang, replays the kept corpus (CTest's *.Corpus tests), then runs each
# target for SECONDS (default 30) from the kept corpus, plus the XML documents of the corpus
# folder (the cache variable TEVLIGHTXML_CORPUS_DIR) as extra read-only seeds when present. Any finding (crash, sanitizer report, leak, timeout, memory
# limit) fails the run; the input that found it is kept under BUILD_DIR/findings.
# Usage: fuzz/run-fuzzers.sh [SECONDS] [BUILD_DIR]
# TEVLIGHTXML_FUZZ_TARGETS may name a subset of the targets, separated by spaces.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-30}
build=$(realpath -m "${2:-$root/build/fuzz}")  # the preset is applied from the root
targets=${TEVLIGHTXML_FUZZ_TARGETS:-FuzzParse FuzzRoundTrip FuzzFormatter FuzzTree FuzzCheck FuzzXmlRoundTrip}

(cd "$root" && cmake --preset fuzz -B "$build" >/dev/null)
# shellcheck disable=SC2086
cmake --build "$build" --target $targets
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
ctest --test-dir "$build" --output-on-failure -R "^($(echo "$targets" | tr -s ' ' '|'))\.Corpus\$"

shared=$(sed -n 's/^TEVLIGHTXML_CORPUS_DIR:PATH=//p' "$build/CMakeCache.txt")
mkdir -p "$build/findings" "$build/logs"
for target in $targets; do
  work=$build/work/$target
  log=$build/logs/$target.log
  mkdir -p "$work"
  seeds=("$here/corpus/$target")
  options=()
  case $target in
    FuzzParse | FuzzRoundTrip | FuzzCheck)
      options+=(-dict="$here/xml.dict")
      if [ -n "$shared" ] && [ -d "$shared" ]; then seeds+=("$shared"); fi
      ;;
  esac
  echo "== $target for ${seconds}s (log: $log)"
  # New inputs go to the first directory only; the seed directories are just read.
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
      -timeout=20 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
      ${options[@]+"${options[@]}"} "$work" "${seeds[@]}" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "$target: finding kept in $build/findings/" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)|cov: ' "$log" | tail -n 4
done
# The tree fuzzer once more under ThreadSanitizer: it hands halves of parsed and built trees to
# two threads that free them at once.
case " $targets " in
  *" FuzzTree "*)
    tsan=$build-tsan
    cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DTEVLIGHTXML_BUILD_FUZZERS=ON -DBUILD_TESTING=OFF \
      -DTEVLIGHTXML_FUZZ_SANITIZERS=thread -DTEVLIGHTXML_BUILD_TOOL=OFF \
      -DTEVLIGHTXML_BUILD_EXAMPLES=OFF >/dev/null
    cmake --build "$tsan" --target FuzzTree
    work=$build/work/FuzzTree
    log=$build/logs/FuzzTree-tsan.log
    echo "== FuzzTree under ThreadSanitizer for ${seconds}s (log: $log)"
    if ! TSAN_OPTIONS="halt_on_error=1 suppressions=$here/tsan.supp" "$tsan/fuzz/FuzzTree" -max_total_time="$seconds" \
        -max_len=65536 -rss_limit_mb=4096 -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$build/findings/FuzzTree-tsan-" "$work" "$here/corpus/FuzzTree" \
        >"$log" 2>&1; then
      tail -n 80 "$log"
      echo "FuzzTree under ThreadSanitizer: finding kept in $build/findings/" >&2
      exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units)|cov: ' "$log" | tail -n 3
    ;;
esac
echo "fuzzers ran without findings"
