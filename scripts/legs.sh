#!/usr/bin/env bash
# scripts/legs.sh [LEG...]: builds the library, the XML reader, the companion, the tool and the
# tests for other targets and runs the tests there, under an emulator where the target is not
# this machine. LEG is i686 (qemu-i386), s390x (big-endian, qemu-s390x), libcxx (clang with
# libc++) or mingw (64-bit Windows, wine); without one, all four. Each leg has one build folder,
# build/leg-LEG, and ends with the exactness check: what the parser and the writer make of the
# test documents and the corpus must be what the native build makes of them, line for line.
# What a leg cannot run is named in its output, with the reason; nothing is left out silently.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${TEVLIGHTXML_JOBS:-2}
corpus=${TEVLIGHTXML_CORPUS_DIR:-$root/../shared/corpus}
legs=("$@")
[ ${#legs[@]} -gt 0 ] || legs=(i686 s390x libcxx mingw)

say() { echo "== leg $leg: $*"; }

# What the legs need on a fresh Debian machine: the cross compilers, the emulators, libc++, and
# dpkg's foreign architectures, whose libc6 packages give iconv's modules (scripts/legs-deps.sh).
install_needs() {
  local need=()
  command -v i686-linux-gnu-g++ >/dev/null || need+=(g++-i686-linux-gnu)
  command -v s390x-linux-gnu-g++ >/dev/null || need+=(g++-s390x-linux-gnu)
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(mingw-w64)
  command -v qemu-i386 >/dev/null && command -v qemu-s390x >/dev/null || need+=(qemu-user)
  [ -f /usr/lib/llvm-14/include/c++/v1/vector ] || [ -f /usr/include/c++/v1/vector ] ||
    need+=(libc++-dev libc++abi-dev)
  command -v wine >/dev/null || need+=(wine wine64)
  command -v dpkg-source >/dev/null || need+=(dpkg-dev)
  local update=0
  for arch in i386 s390x; do
    if ! dpkg --print-foreign-architectures | grep -qx $arch; then
      dpkg --add-architecture $arch
      update=1
    fi
  done
  if [ $update = 1 ] || [ ${#need[@]} -gt 0 ]; then
    apt-get update -qq
  fi
  if [ ${#need[@]} -gt 0 ]; then
    apt-get install -y -qq "${need[@]}"
  fi
}
if [ "${TEVLIGHTXML_LEGS_INSTALL:-1}" = 1 ]; then
  leg=setup
  install_needs
fi

# Names and reasons of the tests a leg does not run, as "regex|reason" lines.
qemu_skips='^PipeTransfer\.|qemu-user: a signal sent to a thread blocked in read or write aborts the emulated program
^Tool\.check-out-of-memory$|its address-space limit is below what the emulator itself maps
^Companion\.HeaderAlone$|it compiles the header with the host compilers: the native run covers it'

native_dump() {
  local dump=build/release/tests/exactness/exactness_dump
  if [ ! -x "$dump" ]; then
    [ -f build/release/build.ninja ] || cmake --preset release >/dev/null
    cmake --build build/release --target exactness_dump >/dev/null
  fi
  echo "$root/$dump"
}

documents() {
  echo "$root/tests/cli/data"
  echo "$root/fuzz/corpus"
  echo "$root/tests/xml/conformance"
  if [ -d "$corpus" ]; then echo "$corpus"; fi
}

run_leg() {  # run_leg LEG TOOLCHAIN RUNNER SKIPS [cmake args...]
  leg=$1
  local toolchain=$root/cmake/toolchains/$2.cmake runner=$3 skips=$4
  shift 4
  local build=build/leg-$leg deps=$root/build/deps/$leg start=$SECONDS
  say "dependencies"
  scripts/legs-deps.sh "$toolchain" "$deps"
  say "configure and build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTEVLIGHTXML_DEPS_PREFIX="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DTEVLIGHTXML_WERROR=ON -DTEVLIGHTXML_BUILD_TESTS=ON \
    -DTEVLIGHTXML_CORPUS_DIR="$corpus" "$@" >"$build.configure.log" 2>&1 || {
    cat "$build.configure.log"
    return 1
  }
  grep -E '^-- TEVLightXml: .* (not|off)' "$build.configure.log" | sed "s/^-- /== leg $leg: /" || true
  cmake --build "$build" -j"$jobs"
  local exclude=""
  while IFS='|' read -r pattern reason; do
    [ -n "$pattern" ] || continue
    say "not run here: $pattern ($reason)"
    exclude="${exclude:+$exclude|}$pattern"
  done <<<"$skips"
  if [ "$leg" = mingw ]; then
    mingw_note
  else
    say "tests"
    (cd "$build" && ctest -j"$jobs" --timeout 600 --output-on-failure ${exclude:+-E "$exclude"})
  fi
  say "exactness against the native build"
  local native
  native=$(native_dump)
  local mismatch=0 verdict
  for folder in $(documents); do
    "$native" "$folder" >"$build/exact-native.txt"
    $runner "$build/tests/exactness/exactness_dump$(exe_suffix)" "$(leg_path "$folder")" |
      tr -d '\r' >"$build/exact-leg.txt"
    verdict=same
    if ! cmp -s "$build/exact-native.txt" "$build/exact-leg.txt"; then
      diff -u "$build/exact-native.txt" "$build/exact-leg.txt" | head -40 || true
      verdict=DIFFERENT
      mismatch=1
    fi
    say "$(wc -l <"$build/exact-leg.txt") documents of $folder: $verdict"
  done
  [ $mismatch = 0 ] || { say "the leg does not read or write as the native build does"; return 1; }
  say "passed in $((SECONDS - start)) s"
}

exe_suffix() { [ "$leg" = mingw ] && echo .exe || true; }
# wine reaches the host's files through drive Z:.
leg_path() { if [ "$leg" = mingw ]; then echo "Z:$1"; else echo "$1"; fi; }

# Windows: the XML reader, the checker, the companion and the tool convert encodings through the
# system's code pages (mingw-w64 has no iconv). The test programs run under wine one whole
# program at a time (a wine start per GoogleTest case would cost minutes); the tool's and the
# examples' cases, a wine start or a few each, run through CTest in their own folders, with one
# wineserver kept up for all of them.
mingw_args="-DTEVLIGHTXML_BUILD_COMPANION=ON -DTEVLIGHTXML_BUILD_TOOL=ON -DTEVLIGHTXML_BUILD_EXAMPLES=ON"
mingw_skips="^Tool\.output-keeps-permissions$|file modes are POSIX ones
^Tool\.output-new-file-follows-umask$|the umask is a POSIX one
^Tool\.output-read-only-folder$|folder permissions are POSIX ones
^Tool\.output-through-symbolic-link$|symbolic links as POSIX makes them
^Tool\.output-hard-links$|hard links made with ln
^Tool\.output-other-owner$|owners and groups are POSIX ones
^Tool\.output-devices$|devices made with mknod
^Tool\.output-fifo$|FIFOs made with mkfifo
^Tool\.failures-worded-alike$|its empty input is a FIFO made with mkfifo
^Tool\.hidden-characters-escaped$|a file name with a line feed, which a Windows name cannot hold
^Tool\.json-every-outcome$|a file name that is not UTF-8, which a Windows name cannot hold
^Tool\.check-out-of-memory$|ulimit -v does not limit a program under wine"
mingw_note() {
  say "not run here: the tests that need POSIX pipes, signals, descriptor flags, file kinds or modes (compiled out on Windows, each program names its own)"
  say "not run here: the encodings Windows has no code page for, each named in its program's output"
  wine_prefix
  local program failed=0
  for program in "$build"/tests/*_tests.exe "$build"/tests/xml/conformance/*_tests.exe; do
    if wine_run "$program"; then
      tr -d '\r' <"$program.log" | grep -aE '^ *not (run|compared) ' | sed "s/^ */== leg $leg: /" || true
      say "$(basename "$program"): $(tr -d '\r' <"$program.log" | grep -aE '^\[  PASSED  \]' || true)"
    else
      failed=1
    fi
  done
  # One server for the many short starts: the last test program's server is let go first.
  wine_settle
  wineserver --persistent=10 || true
  for folder in tests/cli examples; do
    say "tests: $folder"
    (cd "$build/$folder" && ctest -j"$jobs" --timeout 300 --output-on-failure \
      ${exclude:+-E "$exclude"}) >"$build/$folder/ctest.log" 2>&1 || failed=1
    grep -vE '^ *Start |Test +#[0-9]+: .* Passed' "$build/$folder/ctest.log" || true
  done
  # A persistent server that no program reached would wait for one forever.
  wineserver --kill || true
  [ $failed = 0 ] || { say "tests failed"; return 1; }
}

# A prefix of the leg's own, made and settled before the first test: a program started while
# wineboot still sets a fresh prefix up can be stopped with it, and ~/.wine is the user's.
wine_prefix() {
  export WINEPREFIX=$root/$build/wine-prefix
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "making the wine prefix"
    wineboot --init >"$build/wineboot.log" 2>&1 || { tail -n 20 "$build/wineboot.log"; return 1; }
  fi
  wine_settle
}

# Waits for the prefix's server to end, a minute at most: one kept up with no program ever
# started in it does not end by itself.
wine_settle() {
  timeout 60 wineserver --wait || wineserver --kill || true
}

# Runs one test program under wine. A program that ends in failure without a failed test (wine
# did not start it, or stopped it) is run once more, and the leg says so: the tests are
# deterministic, so a fault of ours fails again. One with a failed test shows where.
wine_run() {
  local program=$1 name rc=0
  name=$(basename "$program")
  wine "$program" >"$program.log" 2>&1 || rc=$?
  if [ $rc != 0 ] && ! grep -aqE '^\[  FAILED  \]|Failure' "$program.log"; then
    say "$name: ended without a failed test (exit $rc), as when wine stops a program: run once" \
      "more; the end of its first output:"
    tr -d '\r' <"$program.log" | tail -n 5
    mv "$program.log" "$program.first.log"
    wine_settle
    rc=0
    wine "$program" >"$program.log" 2>&1 || rc=$?
  fi
  [ $rc = 0 ] && return 0
  tr -d '\r' <"$program.log" | grep -aB5 -A5 -E 'Failure|FAILED' | head -n 60 || true
  say "$name: FAILED (exit $rc); the end of its output:"
  tr -d '\r' <"$program.log" | tail -n 15
  return 1
}

for leg in "${legs[@]}"; do
  case $leg in
    i686)
      TEVLIGHTXML_DEPS_GCONV_ARCH=i386 run_leg i686 i686-linux-gnu \
        "qemu-i386 -L /usr/i686-linux-gnu -E LD_LIBRARY_PATH=/usr/i686-linux-gnu/lib" "$qemu_skips" ;;
    s390x)
      TEVLIGHTXML_DEPS_GCONV_ARCH=s390x run_leg s390x s390x-linux-gnu \
        "qemu-s390x -L /usr/s390x-linux-gnu -E LD_LIBRARY_PATH=/usr/s390x-linux-gnu/lib" "$qemu_skips" ;;
    libcxx)
      TEVLIGHTXML_DEPS_GTEST_ONLY=1 run_leg libcxx clang-libcxx "" "" ;;
    mingw)
      WINEPATH="$root/build/leg-mingw;$root/build/leg-mingw/src/companion;$root/build/leg-mingw/src/check" \
      WINEDEBUG=-all TEVLIGHTXML_DEPS_ICONV=OFF \
      run_leg mingw x86_64-w64-mingw32 "wine" "$mingw_skips" \
        "-DCMAKE_CXX_FLAGS=-DXML_STATIC -DLIBXML_STATIC" $mingw_args ;;
    *)
      echo "unknown leg $leg (i686, s390x, libcxx, mingw)" >&2
      exit 2 ;;
  esac
done
