#!/usr/bin/env bash
# scripts/coverage.sh: line and branch coverage of the library and its additions by the test
# suite, printed, gating nothing. Two builds, since each compiles one side of the vector switch:
# the default one and the portable one (TEVLIGHTXML_SIMD=OFF); gcovr merges them. Branches that
# only a thrown exception takes are left out (--exclude-throw-branches); the threaded tests
# count atomically (-fprofile-update=atomic).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TEVLIGHTXML_JOBS:-2}
command -v gcovr >/dev/null || { apt-get update -qq && apt-get install -y -qq gcovr; }
flags="--coverage -fprofile-update=atomic -O0"
folders=()
for simd in ON OFF; do
  build=build/coverage-simd-$simd
  folders+=("$build")
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTEVLIGHTXML_BUILD_TESTS=ON \
    -DTEVLIGHTXML_SIMD=$simd -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS=--coverage \
    -DCMAKE_SHARED_LINKER_FLAGS=--coverage >/dev/null
  cmake --build "$build" -j"$jobs" >/dev/null
  find "$build" -name '*.gcda' -delete
  # The consumer and header checks build other programs; they add nothing to the library's
  # figures and cost time.
  (cd "$build" && ctest -j"$jobs" --timeout 900 -E '^(Install\.Consumer|Companion\.HeaderAlone)$' \
    >/dev/null) || echo "coverage: some tests failed in $build (see its Testing/ folder)"
done
gcovr --root . --exclude-throw-branches --exclude 'tests/' --exclude 'fuzz/' --exclude 'bench/' \
  --exclude 'examples/' --exclude 'build/' --exclude-unreachable-branches \
  --print-summary --sort-percentage "${folders[@]}" | head -c 200000
