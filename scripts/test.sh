#!/usr/bin/env bash
# Builds and runs the whole test suite twice: a release build, then an AddressSanitizer +
# UndefinedBehaviorSanitizer build. Both must pass.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset release
cmake --workflow --preset asan
