#!/usr/bin/env bash
# ./dev reads the programs' names from their table itself (it runs before CMake): what it offers
# must be the list CMake read from the same table, in its order. A CTest test (label dev).
# usage: program_names_test.sh PROGRAM...   (BUMPFX_PROGRAMS)
set -uo pipefail
cd "$(dirname "$0")/../.."
failures=0
expect() {  # WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected '$2', got '$3'" >&2
    failures=$((failures + 1))
  fi
}

choices=$1
for ((i = 2; i <= $#; i++)); do
  if ((i == $#)); then choices+=" or ${!i}"; else choices+=", ${!i}"; fi
done
refusal=$(./dev run no-such-program 2>&1 >/dev/null)
expect "./dev run refuses a program that is none" "dev: run takes one of: $*" "$refusal"
./dev run no-such-program >/dev/null 2>&1
expect "./dev run's exit code for a program that is none" 2 $?
expect "./dev help names the programs" "  run PROGRAM   build and run $choices in a window" \
  "$(./dev help | grep '^  run PROGRAM')"
[ "$failures" -eq 0 ] && echo "program names: ./dev offers $*"
exit $((failures > 0))
