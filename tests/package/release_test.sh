#!/usr/bin/env bash
# The whole release, twice: `./dev release` in two clean clones of one commit (the tree under
# test), in folders of different depths and under different umasks, time zones and locales, each
# passing `sha256sum --check`, and both giving the same SHA256SUMS. Every artifact's build, so it
# runs only with BUMPFX_TEST_RELEASE=1 (./dev test otherwise skips it).
# usage: release_test.sh SOURCE-DIR
set -uo pipefail
source_dir=$(realpath "$1")
if [ "${BUMPFX_TEST_RELEASE:-}" != 1 ]; then
  echo "SKIP: the whole release is built only with BUMPFX_TEST_RELEASE=1"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
repository=$scratch/repository
"$source_dir/tests/package/copy_source.sh" --commit "$source_dir" "$repository" || exit 1
version=$(sed -n 's/^project(bumpfx VERSION \([^ )]*\).*/\1/p' "$source_dir/CMakeLists.txt")
expected="bumpfx-$version-web.tar.gz bumpfx-$version-windows-x86_64.zip bumpfx-$version.tar.gz"
expected+=" bumpfx_${version}_amd64.deb bumpfx_${version}_arm64.deb"

status=0
# release CLONE UMASK TZ LOCALE: ./dev release in a fresh clone at CLONE; its SHA256SUMS checked.
release() {
  local clone=$1
  git clone --quiet "$repository" "$clone" || return 1
  if ! (cd "$clone" && umask "$2" && TZ=$3 LC_ALL=$4 ./dev release >"$clone.log" 2>&1); then
    tail -n 30 "$clone.log"
    echo "FAIL: ./dev release fails in $clone"
    return 1
  fi
  (cd "$clone/build-release" && sha256sum --check --quiet SHA256SUMS) || { echo "FAIL: sha256sum --check fails in $clone"; return 1; }
  local made
  made=$(cd "$clone/build-release" && ls bumpfx[-_]* | grep -v -- '-setup\.exe$' | tr '\n' ' ')
  [ "${made% }" = "$expected" ] || { echo "FAIL: the release holds '${made% }', not '$expected'"; return 1; }
}
first=$scratch/a/bumpfx
second=$scratch/second-folder/deeper/bumpfx
release "$first" 022 UTC C.UTF-8 || exit 1
release "$second" 002 Asia/Tokyo C || exit 1
if cmp -s "$first/build-release/SHA256SUMS" "$second/build-release/SHA256SUMS"; then
  cat "$first/build-release/SHA256SUMS"
  echo "release: PASS (the same SHA256SUMS from two clones)"
else
  diff "$first/build-release/SHA256SUMS" "$second/build-release/SHA256SUMS"
  echo "FAIL: two clones of one commit give different artifacts"
  status=1
fi
exit $status
