#!/usr/bin/env bash
# Builds and runs the whole test suite three times: a release build, a release build without
# vector instructions (the plain loops that other processors run), then an AddressSanitizer +
# UndefinedBehaviorSanitizer build. All must pass.
set -euo pipefail
cd "$(dirname "$0")/.."
# The W3C XML conformance suite for the XML reader's and writer's acceptance run (npm, pinned).
tests/xml/conformance/install-suite.sh build/xmlconf
cmake --workflow --preset release
cmake --workflow --preset portable
cmake --workflow --preset asan
