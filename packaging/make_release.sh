#!/usr/bin/env bash
# Makes every artifact of a release from the commit checked out here, into OUT-DIR (emptied
# first): the amd64 and arm64 Debian packages, the Windows zip (and installer, where the Windows
# build makes one), the web pages as an archive, the source tarball and SHA256SUMS. Each is built
# by its own ./dev command in a fresh clone of the commit, stamped with the commit's time, so two
# clean checkouts of one commit give the same bytes in any folder. Refuses a tree with changes not
# committed: they would be in no artifact. ./dev release installs what it needs, then runs this.
# usage: packaging/make_release.sh OUT-DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: packaging/make_release.sh OUT-DIR" >&2; exit 2; }
cd "$(dirname "$0")/.."
out=$(realpath -m "$1")
say() { echo "release: $*" >&2; }

changes=$(git status --porcelain --untracked-files=normal)
if [ -n "$changes" ]; then
  say "the tree has changes that are not committed; commit or stash them first:"
  echo "$changes" >&2
  exit 1
fi
version=$(sed -n 's/^project(bumpfx VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
commit=$(git rev-parse HEAD)
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(packaging/source_date_epoch.sh)
say "bumpfx $version from commit $commit, stamped $(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %T') UTC"

rm -rf "$out"
mkdir -p "$out"
clone=$out/source
git clone --quiet . "$clone"
git -C "$clone" checkout --quiet --detach "$commit"

# Each artifact as its own command makes it, in the clone's own build trees.
(
  cd "$clone"
  ./dev package >/dev/null
  packaging/build_package.sh arm64 >/dev/null
  ./dev windows >/dev/null
  ./dev web
) >"$out/build.log" 2>&1 || { say "a build failed; its output is in $out/build.log"; exit 1; }

cp "$clone/build-package/bumpfx_${version}_amd64.deb" "$clone/build-arm64/package/bumpfx_${version}_arm64.deb" \
  "$clone/build-windows/bumpfx-$version-windows-x86_64.zip" "$out/"
installer=$clone/build-windows/bumpfx-$version-windows-x86_64-setup.exe
[ ! -f "$installer" ] || cp "$installer" "$out/"
# The pages as one archive: names sorted, one owner, fixed modes and times, gzip without a name.
pages=bumpfx-$version-web
mv "$clone/build/web" "$out/$pages"
tar --create --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX \
  --mtime="@$SOURCE_DATE_EPOCH" -C "$out" "$pages" | gzip -9n >"$out/$pages.tar.gz"
rm -rf "$out/$pages"
git archive --format=tar.gz --prefix="bumpfx-$version/" -o "$out/bumpfx-$version.tar.gz" "$commit"

(cd "$out" && sha256sum bumpfx[-_]* >SHA256SUMS && sha256sum --check --quiet SHA256SUMS)
packaging/check_release.sh "$out" "$version" "$clone"
rm -rf "$clone" "$out/build.log"
say "$(wc -l <"$out/SHA256SUMS") artifacts and SHA256SUMS in $out:"
cat "$out/SHA256SUMS" >&2
