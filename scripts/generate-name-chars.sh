#!/usr/bin/env bash
# Regenerates src/xml/TEVLightXmlNameChars.cpp by probing the installed expat (libexpat1-dev)
# with every character of the Basic Multilingual Plane; tests/xml/NameCharsTest.cpp checks the
# table against expat in every build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${CXX:-c++}" -std=c++17 -O2 -Wall -Wextra -I"$root/tests" -o "$work/name-chars" \
  "$root/scripts/name-chars.cpp" -lexpat
"$work/name-chars" >"$work/TEVLightXmlNameChars.cpp"
clang-format --style=file:"$root/.clang-format" "$work/TEVLightXmlNameChars.cpp" \
  >"$root/src/xml/TEVLightXmlNameChars.cpp"
