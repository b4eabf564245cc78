#!/usr/bin/env bash
# A release is made of a commit alone: make_release.sh refuses a checkout with changes not
# committed (a changed file, a staged one, a new one), names them and writes nothing.
# usage: release_refusal_test.sh SOURCE-DIR
set -uo pipefail
source_dir=$(realpath "$1")
command -v git >/dev/null || { echo "SKIP: git is not installed"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
# case name | the change made | the path the refusal must name
cases=(
  "changed file|echo '# more' >>README.md|README.md"
  "staged file|echo '# more' >>LICENSE && git add LICENSE|LICENSE"
  "new file|echo new >notes.txt|notes.txt"
)
for case_line in "${cases[@]}"; do
  IFS='|' read -r name change path <<<"$case_line"
  clone=$scratch/${name// /-}
  "$source_dir/tests/package/copy_source.sh" --commit "$source_dir" "$clone" && (cd "$clone" && eval "$change") || { echo "FAIL: cannot set up '$name'"; status=1; continue; }
  output=$(cd "$clone" && packaging/make_release.sh build-release 2>&1)
  code=$?
  if [ $code -eq 0 ]; then
    echo "FAIL: a release is made from a tree with a $name"; status=1
  elif [[ $output != *"not committed"*"$path"* ]]; then
    echo "FAIL: the refusal for a $name does not name $path: $output"; status=1
  elif [ -e "$clone/build-release" ]; then
    echo "FAIL: the refusal for a $name leaves build-release/ behind"; status=1
  else
    echo "ok: refused with $code for a $name"
  fi
done
[ $status -eq 0 ] && echo "release refusal: PASS (${#cases[@]} cases)"
exit $status
