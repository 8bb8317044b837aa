#!/bin/sh
# Compiles each companion header alone, as C++17 and C++20 with g++ and clang++, warnings as
# errors; then checks that clang rejects keeping a reference to a temporary default of
# GetAttributeValue, and accepts the uses that are safe.
# Usage: header_alone.sh SOURCE_DIR WORK_DIR
set -eu
source=$1 work=$2
mkdir -p "$work"
includes="-I$source/include"
flags="-fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Werror"
compilers=0
for cxx in g++ clang++; do
  command -v "$cxx" >/dev/null 2>&1 || continue
  compilers=$((compilers + 1))
  for std in c++17 c++20; do
    for header in TEVLightXmlCompanion.h TEVLightXmlCompanionNodes.h TEVLightXmlCompanionLoad.h \
      TEVLightXmlCompanionSave.h TEVLightXmlCompanionExport.h TEVLightXmlCompanionCheck.h \
      TEVLightXmlCompanionPlace.h TEVLightXmlCompanionQuery.h TEVLightXmlDocumentInfo.h TEVLightXmlReader.h TEVLightXmlWriter.h; do
      # shellcheck disable=SC2086
      "$cxx" -std=$std $flags $includes -x c++ "$source/include/$header" ||
        { echo "FAILED: $cxx -std=$std $header"; exit 1; }
      echo "ok: $cxx -std=$std $header"
    done
  done
done
[ "$compilers" -gt 0 ] || { echo "no compiler found"; exit 1; }

if command -v clang++ >/dev/null 2>&1; then
  cat >"$work/dangling.cpp" <<'CPP'
#include "TEVLightXmlElement.h"
int Dangling(const TEVLightXmlElement& e) {
  const TEVUnicodeString& value = e.GetAttributeValue("x", "none");
  return value.GetLengthInChar();
}
CPP
  cat >"$work/safe.cpp" <<'CPP'
#include "TEVLightXmlElement.h"
int Safe(const TEVLightXmlElement& e, const TEVUnicodeString& fallback) {
  const TEVUnicodeString& kept = e.GetAttributeValue("x", fallback);
  return kept.GetLengthInChar() + e.GetAttributeValue("x", "none").GetLengthInChar();
}
CPP
  for std in c++11 c++17; do
    # shellcheck disable=SC2086
    clang++ -std=$std $flags $includes "$work/safe.cpp" ||
      { echo "FAILED: safe uses rejected ($std)"; exit 1; }
    # shellcheck disable=SC2086
    if clang++ -std=$std $flags $includes "$work/dangling.cpp" 2>"$work/dangling.txt"; then
      echo "FAILED: the dangling default compiled ($std)"; exit 1
    fi
    grep -q "Wdangling" "$work/dangling.txt" || { cat "$work/dangling.txt"; exit 1; }
    echo "ok: clang diagnoses the dangling default ($std)"
  done
fi
