#!/bin/sh
# One case of the tool's table: tool_case.sh TOOL DATA WORK CODE STDOUT STDERR STDIN ARGS...
# Runs TOOL with ARGS in a fresh WORK directory, @DATA@ and @WORK@ in ARGS standing for the
# fixture folder and WORK, and STDIN (a file under DATA, or empty for none) as standard input.
# Expects exit code CODE; STDOUT and STDERR are checked when not empty: "=FILE" means equal to
# DATA/FILE, "<empty>" means nothing, anything else must occur in it.
set -u
tool=$1 data=$2 work=$3 code=$4 want_out=$5 want_err=$6 stdin=$7
shift 7
rm -rf "$work" && mkdir -p "$work" || exit 1
for arg in "$@"; do
  shift
  set -- "$@" "$(printf '%s' "$arg" | sed -e "s|@DATA@|$data|g" -e "s|@WORK@|$work|g")"
done
if [ -n "$stdin" ]; then
  "$tool" "$@" <"$data/$stdin" >"$work/stdout" 2>"$work/stderr"
else
  "$tool" "$@" </dev/null >"$work/stdout" 2>"$work/stderr"
fi
got=$?
failed=0
if [ "$got" -ne "$code" ]; then
  echo "exit code $got, expected $code"
  failed=1
fi
expect() {  # expect WHAT FILE
  case $1 in
    "") ;;
    "<empty>") [ -s "$2" ] && { echo "$2 not empty"; failed=1; } ;;
    =*) cmp -s "$2" "$data/${1#=}" || { echo "$2 differs from ${1#=}"; failed=1; } ;;
    *) grep -qF -- "$1" "$2" || { echo "'$1' not in $2"; failed=1; } ;;
  esac
}
expect "$want_out" "$work/stdout"
expect "$want_err" "$work/stderr"
if [ "$failed" -ne 0 ]; then
  echo "--- stdout"; head -c 2000 "$work/stdout"; echo "--- stderr"; head -c 2000 "$work/stderr"
fi
exit "$failed"
