#!/usr/bin/env bash
# The unit and bumpshot tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer in
# their own tree (build-sanitize), as a test of the default tree.
# usage: run_sanitizer_tests.sh SOURCE-DIR
set -euo pipefail
cd "$1"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$(nproc)"
ctest --preset sanitize -j "$(nproc)"
