#!/bin/sh
# Exercises the command-line tool: every command on a small document, and every error path with
# its exit code. Usage: cli_test.sh TOOL WORKDIR
set -u
tool=$1
work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0

expect() {  # expect NAME CODE COMMAND...
  name=$1 code=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  got=$?
  if [ "$got" -ne "$code" ]; then
    echo "FAIL $name: exit $got, expected $code"; cat "$work/err"; failures=$((failures + 1))
  fi
}

contains() {  # contains NAME FILE TEXT
  if ! grep -qF -- "$3" "$2"; then
    echo "FAIL $1: '$3' not in $2:"; cat "$2"; failures=$((failures + 1))
  fi
}

printf '<a x="1"><b>t &amp; u</b><c/></a>' >"$work/doc.xml"
printf '<a><b' >"$work/cut.xml"
: >"$work/empty.xml"

expect format 0 "$tool" format "$work/doc.xml"
printf '<?xml version="1.0" encoding="utf-8" ?>\n<a x="1">\n\t<b>t &amp; u</b>\n\t<c/>\n</a>' >"$work/want"
cmp -s "$work/out" "$work/want" || { echo "FAIL format output"; cat "$work/out"; failures=$((failures + 1)); }

expect compact-stdin 0 sh -c "\"$tool\" compact - <\"$work/doc.xml\""
printf '<?xml version="1.0" encoding="utf-8" ?><a x="1"><b>t &amp; u</b><c/></a>' >"$work/want"
cmp -s "$work/out" "$work/want" || { echo "FAIL compact output"; cat "$work/out"; failures=$((failures + 1)); }

expect compact-to-file 0 "$tool" compact -o "$work/copy.xml" --prologue '<!-- p -->' "$work/doc.xml"
contains prologue "$work/copy.xml" '?><!-- p --><a x="1">'

expect tree 0 "$tool" tree "$work/doc.xml"
contains tree-attribute "$work/out" '@x = "1"'
contains tree-text "$work/out" '"t & u"'

expect check 0 "$tool" check "$work/doc.xml"
contains check-count "$work/out" '3 elements, depth 2'

expect check-cut 1 "$tool" check "$work/cut.xml"
expect format-cut 1 "$tool" format "$work/cut.xml"
expect empty 1 "$tool" check "$work/empty.xml"
expect missing 3 "$tool" format "$work/nope.xml"
contains missing-message "$work/err" 'no such file'
expect directory 4 "$tool" format "$work"
expect unwritable 5 "$tool" format -o "$work/no/such/dir/out.xml" "$work/doc.xml"
expect bad-option 2 "$tool" format --frobnicate "$work/doc.xml"
expect no-command 2 "$tool"
expect bad-command 2 "$tool" explode "$work/doc.xml"
expect two-inputs 2 "$tool" format "$work/doc.xml" "$work/doc.xml"
expect missing-value 2 "$tool" format "$work/doc.xml" -o
expect help 0 "$tool" --help
contains help-text "$work/out" 'usage: tevlightxml'
expect version 0 "$tool" --version
if [ -w /dev/full ]; then
  expect full-disk 5 sh -c "\"$tool\" compact \"$work/doc.xml\" >/dev/full"
fi

[ "$failures" -eq 0 ] && echo "all tool checks passed"
exit "$failures"
