#!/usr/bin/env bash
# Runs every test program of a build under valgrind memcheck; any error or leak fails.
# Usage: scripts/memcheck.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
status=0
for program in "$build"/tests/*_tests; do
  [ -x "$program" ] || continue
  # The allocation sweep wraps malloc itself; it is covered by the sanitizer build instead.
  case "$program" in *alloc_tests) continue ;; esac
  echo "== valgrind $(basename "$program")"
  if ! valgrind --quiet --error-exitcode=99 --suppressions=scripts/valgrind.supp --leak-check=full --errors-for-leak-kinds=definite,indirect \
      "$program" --gtest_brief=1 >"$build/memcheck-$(basename "$program").log" 2>&1; then
    tail -n 40 "$build/memcheck-$(basename "$program").log"
    status=1
  fi
done
[ $status -eq 0 ] && echo "valgrind: no errors"
exit $status
