#!/bin/sh
# Checks that the README's first C++ example is readme_example.cpp, then runs the program on a
# copy of the sample catalogue.
# Usage: readme_example.sh README SOURCE PROGRAM SAMPLE WORK_DIR
set -eu
readme=$1 source=$2 program=$3 sample=$4 work=$5
rm -rf "$work" && mkdir -p "$work"
awk '/^```cpp$/ && !done { inside = 1; next } /^```$/ && inside { inside = 0; done = 1 } inside' \
  "$readme" >"$work/from-readme.cpp"
diff -u "$source" "$work/from-readme.cpp"
[ "$(wc -l <"$source")" -lt 15 ] || { echo "the README example is 15 lines or more"; exit 1; }
cp "$sample" "$work/catalogue.xml"
(cd "$work" && "$program") >"$work/out.txt"
grep -qx "Light & Shade: 12.50" "$work/out.txt"
grep -qx "Caf.* de nuit: 9.00" "$work/out.txt"
grep -q '<catalogue updated="2026-12-01" checked="true">' "$work/catalogue.xml"
echo "README example ok"
