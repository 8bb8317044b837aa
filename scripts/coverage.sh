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
  # figures and cost time. The export surface holds gcov's own symbols here.
  (cd "$build" && ctest -j"$jobs" --timeout 900 \
    -E '^(Install\.Consumer|Companion\.HeaderAlone|ExportSurface.*)$' \
    >/dev/null) || echo "coverage: some tests failed in $build (see its Testing/ folder)"
done
gcovr --root . --exclude-throw-branches --exclude-unreachable-branches --exclude 'tests/' \
  --exclude 'fuzz/' --exclude 'bench/' --exclude 'examples/' --exclude 'build/' \
  --json-summary build/coverage-summary.json --json-summary-pretty "${folders[@]}" >/dev/null
# Per folder, then in all: lines and branches.
python3 - build/coverage-summary.json <<'PY'
import collections, json, sys
files = json.load(open(sys.argv[1]))["files"]
folders = collections.defaultdict(lambda: [0, 0, 0, 0])
for f in files:
    name = f["filename"]
    folder = name.rsplit("/", 1)[0] if "/" in name else "."
    for key in (folder, "all"):
        t = folders[key]
        t[0] += f["line_covered"]; t[1] += f["line_total"]
        t[2] += f["branch_covered"]; t[3] += f["branch_total"]
pct = lambda a, b: 100.0 * a / b if b else 100.0
print("coverage %-22s %8s %9s" % ("folder", "lines", "branches"))
for key in sorted(folders, key=lambda k: (k == "all", k)):
    l, lt, b, bt = folders[key]
    print("coverage %-22s %7.1f%% %8.1f%%" % (key, pct(l, lt), pct(b, bt)))
PY
