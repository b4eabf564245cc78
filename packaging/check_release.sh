#!/usr/bin/env bash
# Checks the artifacts of a release in RELEASE-DIR before they are published: each names VERSION
# where a user reads it (package fields, manual pages, bumpshot --version, the Windows README and
# installer, the pages' footer, the source tarball's folder), and none holds BUILD-DIR (where it was built), this
# machine's name or the builder's home folder. make_release.sh runs it while BUILD-DIR still exists.
# usage: packaging/check_release.sh RELEASE-DIR VERSION BUILD-DIR
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: packaging/check_release.sh RELEASE-DIR VERSION BUILD-DIR" >&2; exit 2; }
release=$(realpath "$1")
version=$2
build_dir=$3
failures=0
fail() { echo "release check: FAIL: $1" >&2; failures=$((failures + 1)); }

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT

for architecture in amd64 arm64; do
  package=$release/bumpfx_${version}_$architecture.deb
  tree=$unpacked/$architecture
  if ! dpkg-deb -x "$package" "$tree" 2>/dev/null; then
    fail "no package bumpfx_${version}_$architecture.deb"
    continue
  fi
  [ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "$package is not version $version"
  for page in man6/bumpxy.6.gz man1/bumpshot.1.gz; do
    zcat "$tree/usr/share/man/$page" | grep -q "^\.TH .* \"bumpfx $version\"" ||
      fail "the $architecture package's $page does not say bumpfx $version"
  done
done
[ "$("$unpacked/amd64/usr/bin/bumpshot" --version 2>&1)" = "bumpshot $version" ] ||
  fail "the amd64 package's bumpshot --version does not say $version"

zip=$release/bumpfx-$version-windows-x86_64.zip
mkdir "$unpacked/windows"
if (cd "$unpacked/windows" && unzip -q "$zip"); then
  head -n 1 "$unpacked/windows/bumpfx-$version-windows-x86_64/README.txt" | grep -q "^bumpfx $version " ||
    fail "the Windows zip's README.txt does not start with bumpfx $version"
else
  fail "no Windows zip bumpfx-$version-windows-x86_64.zip"
fi

# The installer names its version in its version resource, in UTF-16 as Windows keeps it.
installer=$release/bumpfx-$version-windows-x86_64-setup.exe
if [ -f "$installer" ] && ! strings -e l "$installer" | grep -qx "bumpfx $version setup"; then
  fail "the Windows installer's version resource does not say bumpfx $version"
fi

mkdir "$unpacked/web"
if tar -xzf "$release/bumpfx-$version-web.tar.gz" -C "$unpacked/web"; then
  grep -q "bumpfx $version &middot;" "$unpacked/web/bumpfx-$version-web/index.html" ||
    fail "the web pages' footer does not say bumpfx $version"
else
  fail "no web archive bumpfx-$version-web.tar.gz"
fi

mkdir "$unpacked/source"
if tar -xzf "$release/bumpfx-$version.tar.gz" -C "$unpacked/source"; then
  grep -q "^project(bumpfx VERSION $version " "$unpacked/source/bumpfx-$version/CMakeLists.txt" ||
    fail "the source tarball is not bumpfx $version in bumpfx-$version/"
else
  fail "no source tarball bumpfx-$version.tar.gz"
fi

# Names of this build found in any file, compressed ones opened (the pages' source archive
# inside the web archive included). A short host name would match by chance in binaries.
tell_tales=("$build_dir")
host=$(hostname)
[ ${#host} -lt 6 ] || tell_tales+=("$host")
[ "${#HOME}" -lt 6 ] || tell_tales+=("$HOME")
while IFS= read -r -d '' archive; do
  case $archive in
    *.tar.gz) mkdir -p "$archive.unpacked" && tar -xzf "$archive" -C "$archive.unpacked" ;;
    *.gz) gzip -dc "$archive" >"${archive%.gz}.opened" ;;
  esac
done < <(find "$unpacked" -name '*.gz' -print0)
for tell_tale in "${tell_tales[@]}"; do
  found=$(grep -rlaF -- "$tell_tale" "$unpacked" "$release"/SHA256SUMS 2>/dev/null | sed "s|^$unpacked/||")
  [ -z "$found" ] || fail "'$tell_tale' is written in: $(echo $found)"
done

if [ "$failures" -gt 0 ]; then
  echo "release check: $failures problem(s)" >&2
  exit 1
fi
echo "release check: every artifact names $version; none holds $build_dir${tell_tales[1]:+ or ${tell_tales[*]:1}}" >&2
