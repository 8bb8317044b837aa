#!/usr/bin/env bash
# The exported interface is a binary contract: callers link the shared library and implement its
# virtual classes. This builds the shared library with debug information, describes its ABI with
# abidw (abigail-tools) from the installed headers, and compares it with the baseline kept in
# abi/. Added functions and classes pass; any other change (a removed or changed function, a
# changed class layout or virtual table) fails unless the major version, and with it the SONAME,
# has moved past the baseline's.
#   scripts/abi-check.sh [BUILD_DIR]            compare (default build dir build/abi)
#   scripts/abi-check.sh --update [BUILD_DIR]   write the current ABI as the new baseline
# The baseline is made by g++ as found on CI's image; regenerate it after an intended change of
# the exported surface (a release, or new exported functions) and commit abi/ with it.
set -euo pipefail
cd "$(dirname "$0")/.."
update=0
if [ "${1:-}" = --update ]; then
  update=1
  shift
fi
build=$(realpath -m "${1:-build/abi}")
baseline=abi/libTEVLightXml.abi
version=$(sed -n 's/^project(TEVLightXml VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
major=${version%%.*}
soname=libTEVLightXml.so.$major

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
  -DBUILD_SHARED_LIBS=ON -DTEVLIGHTXML_BUILD_TESTS=OFF -DTEVLIGHTXML_BUILD_TOOL=OFF \
  -DTEVLIGHTXML_BUILD_CHECK=OFF \
  -DTEVLIGHTXML_BUILD_EXAMPLES=OFF >"$build.configure.log" 2>&1 || {
  cat "$build.configure.log"
  exit 1
}
# Everything the install step copies: the library and the libraries built beside it.
cmake --build "$build" >/dev/null
rm -rf "$build/stage"
cmake --install "$build" --prefix "$build/stage" >/dev/null
library=$(find "$build/stage" -name "libTEVLightXml.so.$version" -type f)
readelf -d "$library" | grep -q "SONAME.*\[$soname\]" || {
  echo "abi-check: the SONAME is not $soname, which version $version calls for" >&2
  exit 1
}
# Only what the public headers declare counts; locations and build paths are left out so that the
# description is the same from any checkout.
abidw --headers-dir "$build/stage/include/TEVLightXml" --drop-private-types --no-show-locs \
  --no-comp-dir-path --no-corpus-path --out-file "$build/current.abi" "$library"

if [ $update -eq 1 ]; then
  mkdir -p abi
  cp "$build/current.abi" "$baseline"
  echo "abi-check: baseline $baseline written for $soname ($version)"
  exit 0
fi
[ -f "$baseline" ] || {
  echo "abi-check: no baseline $baseline (scripts/abi-check.sh --update writes it)" >&2
  exit 1
}

baseline_soname=$(sed -n "s/.*<abi-corpus [^>]*soname='\([^']*\)'.*/\1/p" "$baseline" | head -n1)
status=0
abidiff --no-added-syms "$baseline" "$build/current.abi" >"$build/abidiff.txt" || status=$?
if [ $((status & 3)) -ne 0 ]; then
  cat "$build/abidiff.txt"
  echo "abi-check: abidiff failed (status $status)" >&2
  exit 1
fi
if [ $status -eq 0 ]; then
  if abidiff "$baseline" "$build/current.abi" >/dev/null; then
    echo "abi-check: the ABI of $soname matches the baseline"
  else
    echo "abi-check: the ABI of $soname matches the baseline, with additions" \
      "(scripts/abi-check.sh --update records them)"
  fi
  exit 0
fi
cat "$build/abidiff.txt"
if [ "$baseline_soname" != "$soname" ]; then
  echo "abi-check: the ABI changed with the SONAME ($baseline_soname -> $soname):" \
    "scripts/abi-check.sh --update makes this the new baseline"
  exit 0
fi
echo "abi-check: FAIL: the ABI of $soname changed incompatibly; keep the interface, or move the" \
  "major version (the SONAME follows it) and write a new baseline" >&2
exit 1
