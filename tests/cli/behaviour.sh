#!/bin/sh
# The tool's behaviours that do not share the table's shape, one per CTest case:
# behaviour.sh CASE TOOL DATA WORK [CORPUS]. Exit 0 pass, 77 skipped, anything else failed.
set -u
case_name=$1 tool=$2 data=$3 work=$4 corpus=${5:-}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

fail() { echo "FAIL: $*"; exit 1; }
# Nothing but the expected files may stay behind in the work folder: no temporary file.
only() {
  left=$(ls -A | sort | tr '\n' ' ')
  want=$(for f in "$@"; do printf '%s ' "$f"; done)
  [ "$left" = "$want" ] || fail "files left: $left (expected $*)"
}
run() {  # run CODE COMMAND...: runs, keeps stderr in err, checks the exit code
  want=$1
  shift
  "$@" 2>err
  got=$?
  [ "$got" -eq "$want" ] || { cat err; fail "$*: exit $got, expected $want"; }
  rm -f err
}
deep() {  # deep N: a document nested N deep
  awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "<a>"; for (i = 0; i < n; i++) printf "</a>" }'
}

case $case_name in
  output-untouched-without-element)
    printf 'precious\n' >out.xml
    run 1 "$tool" format -o out.xml "$data/text.xml"
    [ "$(cat out.xml)" = precious ] || fail "out.xml changed"
    only out.xml ;;
  output-untouched-when-input-cut)
    printf 'precious\n' >out.xml
    run 1 "$tool" compact --output=out.xml "$data/cut.xml"
    [ "$(cat out.xml)" = precious ] || fail "out.xml changed"
    only out.xml ;;
  output-untouched-at-file-size-limit)
    printf 'precious\n' >out.xml
    deep 2000 >deep.xml
    # Writes beyond one block fail (EFBIG) instead of killing the tool.
    (trap '' XFSZ; ulimit -f 1; "$tool" format -o out.xml deep.xml 2>err)
    got=$?
    [ "$got" -eq 5 ] || { cat err; fail "exit $got, expected 5"; }
    rm -f err
    [ "$(cat out.xml)" = precious ] || fail "out.xml changed"
    only deep.xml out.xml ;;
  output-keeps-permissions)
    printf 'old\n' >out.xml
    chmod 640 out.xml
    run 0 "$tool" format -o out.xml "$data/doc.xml"
    cmp -s out.xml "$data/doc.format" || fail "content"
    [ "$(stat -c %a out.xml)" = 640 ] || fail "mode $(stat -c %a out.xml)"
    only out.xml ;;
  output-new-file-follows-umask)
    umask 027
    run 0 "$tool" format -o new.xml "$data/doc.xml"
    [ "$(stat -c %a new.xml)" = 640 ] || fail "mode $(stat -c %a new.xml)"
    only new.xml ;;
  output-through-symbolic-link)
    mkdir real
    printf 'old\n' >real/target.xml
    ln -s real/target.xml link.xml
    run 0 "$tool" compact -o link.xml "$data/doc.xml"
    [ -L link.xml ] || fail "the link was replaced"
    cmp -s real/target.xml "$data/doc.compact" || fail "target content"
    [ "$(ls -A real)" = target.xml ] || fail "files left in real: $(ls -A real)"
    only link.xml real ;;
  output-is-directory)
    mkdir out.xml
    run 5 "$tool" format -o out.xml "$data/doc.xml"
    [ -z "$(ls -A out.xml)" ] || fail "something written into the directory"
    only out.xml ;;
  output-folder-missing)
    run 5 "$tool" format -o no/such/out.xml "$data/doc.xml"
    only ;;
  in-place-only-when-changed)
    cp "$data/indented.xml" doc.xml
    run 0 "$tool" format --in-place doc.xml
    cmp -s doc.xml "$data/indented.format" || fail "not reformatted"
    touch -d '2001-01-01 00:00:00' doc.xml
    before=$(stat -c %Y doc.xml)
    run 0 "$tool" format --in-place doc.xml
    [ "$(stat -c %Y doc.xml)" = "$before" ] || fail "an already formatted file was rewritten"
    only doc.xml ;;
  in-place-untouched-on-failure)
    cp "$data/cut.xml" doc.xml
    run 1 "$tool" format --in-place doc.xml
    cmp -s doc.xml "$data/cut.xml" || fail "input changed"
    only doc.xml ;;
  deep-format-refused)
    deep 6000 >deep.xml
    "$tool" format deep.xml >out 2>err
    [ $? -eq 5 ] || fail "not refused"
    [ ! -s out ] || fail "output written"
    grep -q -- --force err || fail "no hint at --force: $(cat err)"
    run 5 "$tool" format -o out.xml deep.xml
    [ ! -e out.xml ] || fail "out.xml made"
    run 0 "$tool" format --force -o out.xml deep.xml
    [ "$(wc -c <out.xml)" -gt 30000000 ] || fail "forced output too small" ;;
  deep-check)
    deep 1000000 >deep.xml
    "$tool" check deep.xml >out 2>err || { cat out err; fail "check failed"; }
    grep -q "1000000 elements, depth 1000000" out || fail "summary: $(cat out)" ;;
  check-output-failure)
    [ -w /dev/full ] || exit 77
    run 5 sh -c "\"$tool\" check \"$data/dropped.xml\" >/dev/full"
    run 5 sh -c "\"$tool\" compact \"$data/doc.xml\" >/dev/full" ;;
  check-out-of-memory)
    # 40 MB of text in one element needs far more than 100 MB once read and parsed.
    { printf '<a>'; head -c 40000000 /dev/zero | tr '\0' 'x'; printf '</a>'; } >big.xml
    (ulimit -v 100000; "$tool" check big.xml >out 2>err)
    got=$?
    [ "$got" -ne 0 ] || fail "exit 0 without memory"
    [ "$got" -lt 128 ] || fail "crashed: exit $got"
    grep -q "out of memory" err || fail "no message: $(cat err)" ;;
  format-idempotent-on-corpus)
    [ -n "$corpus" ] && [ -d "$corpus" ] || exit 77
    for f in "$corpus"/*.xml "$corpus"/*.svg; do
      "$tool" format -o once.xml "$f" 2>/dev/null || continue
      run 0 "$tool" format -o twice.xml once.xml
      cmp -s once.xml twice.xml || fail "formatting $(basename "$f") twice changes it"
      run 0 "$tool" format --in-place once.xml
      cmp -s once.xml twice.xml || fail "in-place reformat of $(basename "$f") changed it"
    done ;;
  check-corpus)
    [ -n "$corpus" ] && [ -d "$corpus" ] || exit 77
    "$tool" check "$corpus/base.xml" >out 2>err
    [ $? -eq 1 ] || fail "base.xml: not exit 1"
    grep -q "base.xml:7332:" out || fail "no finding at line 7332: $(cat out)"
    "$tool" check "$corpus/iso_3166-2.xml" >out 2>err
    [ $? -eq 1 ] || fail "iso_3166-2.xml: not exit 1"
    run 0 "$tool" check --quiet "$corpus/freedesktop.org.xml" "$corpus/iso_639-3.xml" \
      "$corpus/requests-logo.svg" ;;
  *)
    fail "no case $case_name" ;;
esac
exit 0
