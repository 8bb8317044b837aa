#!/bin/sh
# Runs each task with both layers and compares what they print and write.
# Usage: both_layers.sh WORK_DIR SAMPLE BIN_DIR
set -eu
work=$1 sample=$2 bin=$3
rm -rf "$work" && mkdir -p "$work"

"$bin/example_read_value" "$sample" >"$work/read.txt"
"$bin/example_read_value_companion" "$sample" >"$work/read-companion.txt"
grep -qx "Light & Shade" "$work/read.txt"
cmp "$work/read.txt" "$work/read-companion.txt"

"$bin/example_walk_file" "$sample" >"$work/walk.txt"
"$bin/example_walk_file_companion" "$sample" >"$work/walk-companion.txt"
cmp "$work/walk.txt" "$work/walk-companion.txt"

"$bin/example_build_tree" "$work/order.xml"
"$bin/example_build_tree_companion" "$work/order-companion.xml"
grep -q "scones &amp; jam" "$work/order.xml"
cmp "$work/order.xml" "$work/order-companion.xml"

cp "$sample" "$work/edit.xml"
cp "$sample" "$work/edit-companion.xml"
"$bin/example_edit_in_place" "$work/edit.xml" | grep -qx "3 books checked"
"$bin/example_edit_in_place_companion" "$work/edit-companion.xml" | grep -qx "3 books checked"
grep -q 'checked="yes"' "$work/edit.xml"
cmp "$work/edit.xml" "$work/edit-companion.xml"
# Nothing else is left in the folder: no temporary files.
[ "$(ls "$work" | wc -l)" -eq 8 ] || { ls "$work"; exit 1; }

# Failures say why, with the path.
if "$bin/example_read_value_companion" "$work/none.xml" 2>"$work/error.txt"; then exit 1; fi
grep -q "none.xml: no such file" "$work/error.txt"
echo "both layers agree"
