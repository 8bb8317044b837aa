#!/bin/sh
# Runs the everyday tasks on the sample and checks what they print and write; with the same
# tasks written for pugixml (PUGI_DIR not empty), both print the same.
# Usage: tasks.sh WORK_DIR SAMPLE BIN_DIR [PUGI_DIR]
set -eu
work=$1 sample=$2 bin=$3 pugi=${4:-}
rm -rf "$work" && mkdir -p "$work"

"$bin/example_task_fallback" "$sample" >"$work/fallback.txt"
grep -qx "b1: EUR, (none)" "$work/fallback.txt"
grep -qx 'b2: EUR, Second edition, with a new "afterword"' "$work/fallback.txt"
"$bin/example_task_filter" "$sample" >"$work/filter.txt"
grep -qx "Café de nuit" "$work/filter.txt"
[ "$(wc -l <"$work/filter.txt")" -eq 1 ]
"$bin/example_task_query" "$sample" >"$work/query.txt"
grep -qx "Light & Shade" "$work/query.txt"
grep -qx "光と影" "$work/query.txt"
grep -qx "3 books" "$work/query.txt"

"$bin/example_task_edit_attribute" "$sample" "$work/edited.xml"
grep -q '<book id="b2" lang="de">' "$work/edited.xml"
"$bin/example_task_insert_after" "$sample" "$work/inserted.xml"
grep -q '</book><book id="b1a"><title>Interlude</title></book><book id="b2"' "$work/inserted.xml"
"$bin/example_task_copy_subtree" "$sample" "$work/shelf.xml"
grep -q '<shelf><book id="b2" lang="fr"><title>Café de nuit</title>' "$work/shelf.xml"

[ -n "$pugi" ] || exit 0
for task in fallback filter query; do
  "$pugi/example_pugixml_task_$task" "$sample" >"$work/$task-pugixml.txt"
  cmp "$work/$task.txt" "$work/$task-pugixml.txt"
done
