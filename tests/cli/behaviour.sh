#!/bin/sh
# The tool's behaviours that do not share the table's shape, one per CTest case:
# behaviour.sh CASE TOOL DATA WORK [CORPUS]. Exit 0 pass, 77 skipped, anything else failed.
set -u
export LC_ALL=C  # bytes are compared as bytes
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
has() {  # has FILE TEXT...: FILE holds one of the TEXTs (printf escapes allowed)
  file=$1
  shift
  for text in "$@"; do
    grep -qF -- "$(printf "$text")" "$file" && return 0
  done
  fail "$file holds none of: $*"
}
need_xmllint() { command -v xmllint >/dev/null || exit 77; }
# The oracle: libxml2's canonical form of the document, without the white space that
# only indents element content (which format and compact replace).
canonical() { xmllint --noblanks --c14n "$1" 2>/dev/null || echo "libxml2 does not read $1"; }
same_document() {  # same_document A B
  [ "$(canonical "$1")" = "$(canonical "$2")" ] || {
    canonical "$1" | head -c 600; echo; canonical "$2" | head -c 600; echo
    fail "$1 and $2 are not the same document"
  }
}
# The special files of the write cases are made here, never taken from the machine's /dev.
device() {  # device NAME TYPE MAJOR MINOR: mknod, or skip saying why
  mknod "$1" "$2" "$3" "$4" 2>/dev/null || { echo "SKIP: mknod $2 $3 $4 fails here ($(id -un))"; exit 77; }
  if [ "$2" = c ] && [ "$3 $4" = "1 3" ]; then
    printf x 2>/dev/null >"$1" || { echo "SKIP: $(pwd) is mounted nodev"; exit 77; }
  fi
}
# Runs the tool as nobody, for the cases that root's privileges would hide.
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; }
need_nobody() {
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to make files of another user"; exit 77; }
  command -v setpriv >/dev/null || { echo "SKIP: no setpriv to run as another user"; exit 77; }
}
same() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }
kind() { [ "$(stat -c %F "$1")" = "$2" ] || fail "$1 is now a $(stat -c %F "$1"), not a $2"; }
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
  deep-tree-refused)
    # 42 KB nested 6,000 deep: an outline of 36 MB, past the bound of 16 times that plus 16 MB.
    deep 6000 >deep.xml
    "$tool" tree deep.xml >out 2>err
    [ $? -eq 5 ] || fail "not refused"
    [ ! -s out ] || fail "output written"
    grep -q "the outline would be larger than 16 MB (deep nesting); nothing written (--force" err ||
      fail "words: $(cat err)"
    run 5 "$tool" tree -o out.xml deep.xml
    [ ! -e out.xml ] || fail "out.xml made"
    run 0 "$tool" tree --force -o out.xml deep.xml
    [ "$(wc -c <out.xml)" -gt 30000000 ] || fail "forced output too small"
    rm out err out.xml
    only deep.xml ;;
  deep-compact)
    deep 1000000 >deep.xml
    run 0 "$tool" compact -o out.xml deep.xml
    awk 'BEGIN { for (i = 1; i < 1000000; i++) printf "<a>"; printf "<a/>";
                 for (i = 1; i < 1000000; i++) printf "</a>"; print "" }' >want.xml
    cmp -s out.xml want.xml || fail "a million deep, compacted: not the same" ;;
  deep-check)
    deep 1000000 >deep.xml
    "$tool" check deep.xml >out 2>err || { cat out err; fail "check failed"; }
    grep -q "1000000 elements, depth 1000000" out || fail "summary: $(cat out)" ;;
  failures-worded-alike)
    # An empty input, here a pipe with nothing in it: the reader's words, whichever reads it.
    mkfifo empty
    for how in check format "format --forgiving" "compact --forgiving" "tree --forgiving"; do
      : >empty &
      # shellcheck disable=SC2086
      "$tool" $how empty >out 2>err
      [ $? -eq 1 ] || fail "$how: not exit 1"
      wait
      grep -q "^empty:1:1: error: \(not well-formed XML: \)\?the document is empty$" out err ||
        fail "$how: $(cat out err)"
    done
    rm empty out err
    # Where the forgiving parse fails, its reading says what check says, in check's words.
    printf '<a b="x>' >quote.xml
    for f in "$data/cut.xml" quote.xml; do
      run 1 "$tool" check "$f" >out
      "$tool" compact --forgiving "$f" 2>err >/dev/null
      [ $? -eq 1 ] && [ "$(wc -l <err)" -eq 1 ] || fail "$f: $(cat err)"
      grep -qxF "$(cat err)" out || fail "$f: check says otherwise: $(cat out err)"
    done
    rm out err quote.xml
    only ;;
  hidden-characters-escaped)
    # DEL, a C1 control (CSI), the bidirectional controls and ESC, in text and in a file name
    # (with a line feed): shown as escapes, never raw, by check and by tree.
    name=$(printf 'n\nl\342\200\256.xml')
    printf '<a>t<b/>x\177 \302\233[31m \342\200\252\342\200\256 \342\201\246\342\201\251 \033 y</a>' >"$name"
    "$tool" check "$name" >out 2>&1
    "$tool" tree --forgiving "$name" >tree 2>&1
    for raw in '\177' '\302\233' '\342\200\252' '\342\200\256' '\342\201\246' '\342\201\251' '\033'; do
      ! grep -q "$(printf "$raw")" out tree || fail "raw $raw: $(cat out tree)"
    done
    [ "$(grep -c . out)" -eq "$(wc -l <out)" ] && [ "$(wc -l <out)" -eq 3 ] || fail "lines: $(cat out)"
    has out 'n\\nl\\u202E.xml:1:9: warning: text "x\\x7F \\u009B[31m \\u202A\\u202E \\u2066\\u2069 \\x1B y" dropped'
    has tree '"x\\x7F \\u009B[31m \\u202A\\u202E \\u2066\\u2069 \\x1B y"'
    rm out tree "$name"
    only ;;
  json-every-outcome)
    command -v python3 >/dev/null || exit 77
    # One JSON record a line for every outcome: findings, summaries, a missing file, a
    # directory, a name that is not UTF-8 (kept in file_bytes).
    mkdir adir
    bad=$(printf 'b\377\n.xml')
    cp "$data/dropped.xml" "$bad"
    "$tool" check --json "$data/dropped.xml" missing.xml adir "$bad" >out 2>err
    [ $? -eq 4 ] || fail "exit: not 4"
    [ ! -s err ] || fail "stderr: $(cat err)"
    python3 -c '
import json, sys
records = [json.loads(l) for l in sys.stdin]
finding = {"file", "line", "column", "byte", "severity", "kind", "message"}
shapes = [set(r) for r in records]
assert shapes == [finding, {"file", "summary"}, {"file", "error", "exit"},
                  {"file", "error", "exit"}, finding | {"file_bytes"},
                  {"file", "summary", "file_bytes"}], shapes
assert [r.get("exit") for r in records[2:4]] == [3, 4], records
assert records[4]["file"] == "b\ufffd\n.xml" and records[4]["file_bytes"] == "62ff0a2e786d6c"
' <out || fail "records: $(cat out)"
    # Bad usage: a record too, with no file.
    "$tool" check --json --forgiving "$bad" >out 2>err
    [ $? -eq 2 ] && [ ! -s err ] || fail "usage: $(cat err)"
    python3 -c 'import json,sys; [r] = [json.loads(l) for l in sys.stdin]; assert r["file"] is None and r["exit"] == 2, r' <out ||
      fail "usage record: $(cat out)"
    rm -r out err adir "$bad"
    only ;;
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
    need_xmllint
    for f in "$corpus"/*.xml "$corpus"/*.svg; do
      name=$(basename "$f")
      if ! xmllint --noout "$f" 2>/dev/null; then
        # Not XML: refused where libxml2 refuses it; the forgiving reading tells its losses.
        "$tool" format -o once.xml "$f" 2>err
        [ $? -eq 1 ] || fail "$name: not refused"
        grep -q "^$f:[0-9]*:[0-9]*: error: " err || fail "$name: no position: $(cat err)"
        [ ! -e once.xml ] || fail "$name: written"
        run 6 "$tool" format --forgiving -o once.xml "$f"
        rm once.xml
        continue
      fi
      run 0 "$tool" format -o once.xml "$f"
      same_document "$f" once.xml
      run 0 "$tool" format -o twice.xml once.xml
      cmp -s once.xml twice.xml || fail "formatting $name twice changes it"
      run 0 "$tool" format --in-place once.xml
      cmp -s once.xml twice.xml || fail "in-place reformat of $name changed it"
      run 0 "$tool" compact -o compact.xml "$f"
      same_document "$f" compact.xml
      rm once.xml twice.xml compact.xml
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
  xml-kept)
    need_xmllint
    run 0 "$tool" format -o out.xml "$data/kept.xml"
    has out.xml '<!-- keep me -->'
    has out.xml '<!DOCTYPE r [<!ATTLIST r v CDATA "d">]>'
    has out.xml 'a=""'
    has out.xml 'x\303\251y' 'x&#233;y' 'x&#xE9;y' 'x&#xe9;y'
    has out.xml "y'\"" 'y&apos;' 'y&#39;'
    has out.xml 'a&gt;b'
    has out.xml '\360\237\230\200'
    has out.xml ' tail'
    has out.xml '<?pi x?>'
    xmllint --noout out.xml || fail "xmllint does not read the output"
    only out.xml ;;
  xml-kept-by-oracle)
    need_xmllint
    for f in kept.xml mixed.xml indented.xml doc.xml latin1.xml utf16.xml; do
      for how in format compact "format --indent 2" "compact --keep-space"; do
        # shellcheck disable=SC2086
        run 0 "$tool" $how -o out.xml "$data/$f"
        same_document "$data/$f" out.xml
        rm out.xml
      done
    done
    # Nothing dropped at all: compact --keep-space changes no text.
    run 0 "$tool" compact --keep-space -o out.xml "$data/mixed.xml"
    [ "$(xmllint --c14n "$data/mixed.xml")" = "$(xmllint --c14n out.xml)" ] || fail "text changed" ;;
  loss-guard-in-place)
    cp "$data/kept.xml" t.xml
    for options in "" "--force" "--indent 2"; do
      # shellcheck disable=SC2086
      run 6 "$tool" format --forgiving $options --in-place t.xml
      cmp -s t.xml "$data/kept.xml" || fail "t.xml changed ($options)"
    done
    "$tool" compact --forgiving --in-place t.xml 2>err
    grep -q "t.xml:4:4: warning: attribute 'a' has an empty value" err || fail "loss not told: $(cat err)"
    grep -q -- "--allow-loss" err || fail "no hint at --allow-loss: $(cat err)"
    run 6 "$tool" format --forgiving --allow-loss --in-place t.xml
    cmp -s t.xml "$data/kept.xml" && fail "--allow-loss did not write"
    only t.xml ;;
  loss-guard-output)
    printf 'precious\n' >old.xml
    run 6 "$tool" compact --forgiving -o old.xml "$data/kept.xml"
    [ "$(cat old.xml)" = precious ] || fail "old.xml replaced"
    ln -s old.xml link.xml
    run 6 "$tool" compact --forgiving -o link.xml "$data/kept.xml"
    [ "$(cat old.xml)" = precious ] || fail "old.xml replaced through the link"
    run 6 "$tool" compact --forgiving -o new.xml "$data/kept.xml"
    [ -s new.xml ] || fail "new.xml not written"
    "$tool" compact --forgiving "$data/kept.xml" >out 2>/dev/null
    [ $? -eq 6 ] || fail "standard output: not exit 6"
    cmp -s out new.xml || fail "standard output and new.xml differ"
    run 6 "$tool" compact --forgiving --allow-loss -o old.xml "$data/kept.xml"
    cmp -s old.xml new.xml || fail "--allow-loss did not replace old.xml"
    rm out
    only link.xml new.xml old.xml ;;
  not-writable-keeps-output)
    printf 'precious\n' >out.xml
    cp "$data/control-name.xml" in.xml
    run 7 "$tool" format --forgiving --allow-loss -o out.xml in.xml
    run 7 "$tool" format --forgiving --allow-loss --in-place in.xml
    [ "$(cat out.xml)" = precious ] || fail "out.xml changed"
    cmp -s in.xml "$data/control-name.xml" || fail "in.xml changed"
    only in.xml out.xml ;;
  latin1-kept)
    need_xmllint
    run 0 "$tool" format -o out.xml "$data/latin1.xml"
    has out.xml 'caf\351 cr\350me'
    grep -q "$(printf '\303')" out.xml && fail "UTF-8 in the output"
    head -n 1 out.xml | grep -qi 'encoding="ISO-8859-1"' || fail "declaration: $(head -n 1 out.xml)"
    same_document "$data/latin1.xml" out.xml ;;
  utf16-in-place-kept)
    need_xmllint
    cp "$data/utf16.xml" u.xml
    run 0 "$tool" format --indent 4 --in-place u.xml
    cmp -s u.xml "$data/utf16.xml" && fail "not rewritten"
    [ "$(head -c 2 u.xml | od -An -tx1 | tr -d ' ')" = fffe ] || fail "no UTF-16LE byte-order mark"
    iconv -f UTF-16 -t UTF-8 u.xml >decoded || fail "not UTF-16"
    grep -q '^    <p' decoded || fail "not indented by 4: $(cat decoded)"
    same_document "$data/utf16.xml" u.xml
    rm decoded
    only u.xml ;;
  encoding-converts)
    need_xmllint
    run 0 "$tool" format --encoding UTF-8 -o out.xml "$data/utf16.xml"
    [ "$(tr -d '\000' <out.xml | wc -c)" = "$(wc -c <out.xml)" ] || fail "NUL bytes: not UTF-8"
    has out.xml 'caf\303\251 \360\237\230\200'
    grep -q 'encoding="UTF-16"' out.xml && fail "still declares UTF-16"
    same_document "$data/utf16.xml" out.xml
    run 0 "$tool" compact --encoding ISO-8859-1 -o l1.xml out.xml
    has l1.xml 'caf\351 &#128512;' 'caf\351 &#x1F600;' 'caf\351 &#x1f600;'
    same_document "$data/utf16.xml" l1.xml
    # The prologue is written in the output's encoding, right after the declaration.
    comment=$(printf '<!-- \303\251 -->')
    run 0 "$tool" compact --encoding UTF-16 --prologue "$comment" -o u.xml out.xml
    iconv -f UTF-16 -t UTF-8 u.xml | tr -d '\n' | grep -q "^<?xml [^>]*?>$comment<r>" ||
      fail "prologue: $(iconv -f UTF-16 -t UTF-8 u.xml | head -c 200)" ;;
  names-beyond-ascii)
    # UTF-8 names are the same files for reading, writing and replacing (on Windows: through
    # the UTF-16 command line and the wide calls), and are printed as given.
    name=$(printf '\303\251t\303\251-\346\227\245.xml')
    out=$(printf 'sortie-\303\251.xml')
    cp "$data/indented.xml" "$name"
    run 0 "$tool" format -o "$out" "$name"
    cmp -s "$out" "$data/indented.format" || fail "-o: not the formatted document"
    run 0 "$tool" format --in-place "$name"
    cmp -s "$name" "$data/indented.format" || fail "--in-place: not reformatted"
    "$tool" check "$name" >check.txt || fail "check: exit $?"
    has check.txt "$name: ok:"
    rm check.txt
    only "$out" "$name" ;;
  prologue-after-declaration)
    run 0 "$tool" compact --prologue '<!-- p -->' -o out.xml "$data/indented.xml"
    tr -d '\n' <out.xml | grep -q '^<?xml [^>]*?><!-- p --><list' ||
      { head -n 3 out.xml; fail "prologue not right after the declaration"; } ;;
  # Only a regular file is renamed over. Each row: the command's exit code, then what stays.
  output-devices)
    device null c 1 3
    device full c 1 7
    device block b 7 0
    run 0 "$tool" compact -o null "$data/doc.xml"
    kind null "character special file"
    run 5 "$tool" compact -o full "$data/doc.xml"
    kind full "character special file"
    "$tool" compact -o full "$data/doc.xml" 2>err
    grep -q "No space left on device" err || fail "no reason: $(cat err)"
    run 5 "$tool" compact -o block "$data/doc.xml"
    kind block "block special file"
    for f in null full block; do
      run 5 "$tool" format --in-place "$f"
    done
    kind null "character special file"
    kind block "block special file"
    rm err
    only block full null ;;
  output-fifo)
    mkfifo fifo || { echo "SKIP: mkfifo fails here"; exit 77; }
    timeout 10 cat fifo >got &
    reader=$!
    run 0 timeout 10 "$tool" compact -o fifo "$data/doc.xml"
    wait "$reader" || fail "the reader failed"
    same got "$data/doc.compact"
    kind fifo "fifo"
    run 5 timeout 10 "$tool" format --in-place fifo
    kind fifo "fifo"
    # A FIFO has no old content for the loss guard to keep: it gets what standard output gets.
    timeout 10 cat fifo >got6 &
    reader=$!
    run 6 timeout 10 "$tool" compact --forgiving -o fifo "$data/kept.xml"
    wait "$reader"
    "$tool" compact --forgiving "$data/kept.xml" 2>/dev/null | cmp -s - got6 || fail "lossy output differs"
    rm got6
    # A reader that goes away is a write error, not the end of the tool by a signal.
    deep 300000 >deep.xml
    timeout 10 head -c 1 fifo >got1 &
    reader=$!
    timeout 10 "$tool" compact -o fifo deep.xml 2>err
    got=$?
    wait "$reader"
    [ "$got" -eq 5 ] || fail "reader gone: exit $got, expected 5"
    grep -q "Broken pipe" err || fail "message: $(cat err)"
    rm deep.xml got1 err
    python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("sock")' 2>/dev/null ||
      { echo "SKIP: no socket made (python3)"; exit 77; }
    run 5 "$tool" compact -o sock "$data/doc.xml"
    kind sock "socket"
    only fifo got sock ;;
  output-hard-links)
    cp "$data/indented.xml" h1 && ln h1 h2
    run 5 "$tool" format --in-place h1
    "$tool" format -o h2 "$data/indented.xml" 2>err
    [ $? -eq 5 ] || fail "-o over a hard link: not exit 5"
    grep -q "hard links.*--write-through" err || fail "message: $(cat err)"
    same h1 "$data/indented.xml"
    run 0 "$tool" format --write-through --in-place h1
    same h1 "$data/indented.format"
    same h2 "$data/indented.format"
    [ "$(stat -c %h h1)" = 2 ] || fail "links parted"
    run 0 "$tool" compact --write-through -o h2 "$data/doc.xml"
    same h1 "$data/doc.compact"
    rm err
    only h1 h2 ;;
  output-other-owner)
    need_nobody
    printf 'old\n' >mine.xml
    chown 12345:12345 mine.xml && chmod 640 mine.xml
    run 0 "$tool" compact -o mine.xml "$data/doc.xml"
    [ "$(stat -c %u:%g:%a mine.xml)" = 12345:12345:640 ] || fail "root: $(stat -c %u:%g:%a mine.xml)"
    # Anyone may write the file and the folder, but only root could give the file back.
    chmod 1777 . && chmod 666 mine.xml && printf 'old\n' >mine.xml
    as_nobody "$tool" compact -o mine.xml "$data/doc.xml" 2>err
    [ $? -eq 5 ] || fail "another's file: not exit 5"
    grep -q "another user.*--write-through" err || fail "message: $(cat err)"
    [ "$(cat mine.xml)" = old ] || fail "changed"
    as_nobody "$tool" compact --write-through -o mine.xml "$data/doc.xml" || fail "--write-through"
    same mine.xml "$data/doc.compact"
    [ "$(stat -c %u:%g:%a mine.xml)" = 12345:12345:666 ] || fail "now $(stat -c %u:%g:%a mine.xml)"
    rm err
    only mine.xml ;;
  output-read-only-folder)
    need_nobody
    mkdir ro && printf 'old\n' >ro/f.xml && chmod 666 ro/f.xml && chmod 555 ro
    as_nobody "$tool" compact -o ro/f.xml "$data/doc.xml" 2>err
    [ $? -eq 5 ] || fail "not exit 5"
    grep -q "folder.*--write-through" err || fail "message: $(cat err)"
    [ "$(cat ro/f.xml)" = old ] || fail "changed"
    as_nobody "$tool" compact --write-through -o ro/f.xml "$data/doc.xml" || fail "--write-through"
    same ro/f.xml "$data/doc.compact"
    [ "$(ls -A ro)" = f.xml ] || fail "left in ro: $(ls -A ro)"
    # A new file in that folder is still a plain failure to create it.
    as_nobody "$tool" compact --write-through -o ro/new.xml "$data/doc.xml" 2>/dev/null
    [ $? -eq 5 ] || fail "new file in a read-only folder: not exit 5"
    chmod 755 ro
    rm err ;;
  output-read-only)
    printf 'old\n' >ro.xml && chmod a-w ro.xml
    for options in "" "--force" "--allow-loss" "--write-through"; do
      # shellcheck disable=SC2086
      "$tool" compact $options -o ro.xml "$data/doc.xml" 2>err
      [ $? -eq 5 ] || fail "read-only ($options): not exit 5"
      grep -q "read-only.*--write-read-only" err || fail "message: $(cat err)"
      [ "$(cat ro.xml)" = old ] || fail "changed ($options)"
    done
    run 0 "$tool" compact --write-read-only -o ro.xml "$data/doc.xml"
    same ro.xml "$data/doc.compact"
    [ "$(stat -c %a ro.xml)" = 444 ] || fail "mode $(stat -c %a ro.xml)"
    cp "$data/indented.xml" in.xml && chmod 444 in.xml
    run 5 "$tool" format --in-place in.xml
    run 0 "$tool" format --write-read-only --in-place in.xml
    same in.xml "$data/indented.format"
    rm err
    only in.xml ro.xml ;;
  *)
    fail "no case $case_name" ;;
esac
exit 0
