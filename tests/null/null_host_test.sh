#!/usr/bin/env bash
# The null host, built as a new host would be (its own tree with BUMPFX_HOST=null), and every
# program run on it: nothing shown, one second of frames, then exit 0; the start-up failures say
# what they say on any host. A CTest test (label process).
# usage: null_host_test.sh SOURCE-DIR TREE-DIR PROGRAM...
set -uo pipefail
source_dir=$1 tree=$2
shift 2
if ! cmake -S "$source_dir" -B "$tree" -DBUMPFX_HOST=null -DBUMPFX_TOOLS=OFF -DBUMPFX_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=Release >"$tree.log" 2>&1 || ! cmake --build "$tree" -j 2 --target "$@" >>"$tree.log" 2>&1; then
  cat "$tree.log"
  echo "FAIL: the programs do not build on the null host"
  exit 1
fi

failures=0
# what | variable 87 | exit code | standard output
cases=(
  "runs its frames|unset|0|"
  "no floating-point unit|N|255|Numeric co-processor required\r\n"
  "a unit declared|y|0|"
)
for program in "$@"; do
  for row in "${cases[@]}"; do
    IFS='|' read -r what unit code expected <<<"$row"
    if [ "$unit" = unset ]; then
      env -u 87 "$tree/bin/$program" </dev/null >"$tree/out"
    else
      env 87="$unit" "$tree/bin/$program" </dev/null >"$tree/out"
    fi
    got=$?
    out=$(od -An -c "$tree/out" | tr -s ' ')
    want=$(printf "$expected" | od -An -c | tr -s ' ')
    if [ "$got" != "$code" ] || [ "$out" != "$want" ]; then
      echo "FAIL: $program, $what: exit $got (want $code), output '$out' (want '$want')"
      failures=$((failures + 1))
    fi
  done
done
[ "$failures" -eq 0 ] && echo "the null host runs $*"
exit $((failures > 0))
