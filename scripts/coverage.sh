#!/usr/bin/env bash
# scripts/coverage.sh: line and branch coverage of the library and its additions by the test
# suite, printed, gating nothing. Two builds, since each compiles one side of the vector switch:
# the default one and the portable one (TEVLIGHTXML_SIMD=OFF), merged line by line. Branches that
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
# gcovr 5 cannot merge the two builds itself: a function written once per side of the switch
# sits on other lines in each, and its merge asserts. Each build is read on its own; the line
# union is taken here (a line or branch counts as reached when either build reaches it).
for build in "${folders[@]}"; do
  gcovr --root . --exclude-throw-branches --exclude-unreachable-branches --exclude 'tests/' \
    --exclude 'fuzz/' --exclude 'bench/' --exclude 'examples/' --exclude 'build/' \
    --json "$build/coverage.json" "$build" >/dev/null
done
# Per folder, then in all: lines and branches.
python3 - "${folders[@]/%//coverage.json}" <<'PY'
import collections, json, sys
lines = {}     # (file, line) -> reached
branches = {}  # (file, line) -> list of reached flags
for path in sys.argv[1:]:
    for f in json.load(open(path))["files"]:
        for l in f["lines"]:
            if l.get("gcovr/noncode"):
                continue
            key = (f["file"], l["line_number"])
            lines[key] = lines.get(key, False) or l["count"] > 0
            got = [b["count"] > 0 for b in l["branches"]]
            old = branches.get(key)
            if old is None or len(old) != len(got):
                if old is None or len(got) > len(old):
                    branches[key] = got
            else:
                branches[key] = [a or b for a, b in zip(old, got)]
folders = collections.defaultdict(lambda: [0, 0, 0, 0])
for (name, _), reached in lines.items():
    folder = name.rsplit("/", 1)[0] if "/" in name else "."
    for key in (folder, "all"):
        t = folders[key]
        t[0] += reached; t[1] += 1
for (name, _), flags in branches.items():
    folder = name.rsplit("/", 1)[0] if "/" in name else "."
    for key in (folder, "all"):
        t = folders[key]
        t[2] += sum(flags); t[3] += len(flags)
pct = lambda a, b: 100.0 * a / b if b else 100.0
print("coverage %-22s %8s %9s" % ("folder", "lines", "branches"))
for key in sorted(folders, key=lambda k: (k == "all", k)):
    l, lt, b, bt = folders[key]
    print("coverage %-22s %7.1f%% %8.1f%%" % (key, pct(l, lt), pct(b, bt)))
PY
