#!/usr/bin/env bash
# The guards of ./dev release. make_release.sh refuses a checkout with changes not committed (a
# changed file, a staged one, a new one), names them and writes nothing. check_release.sh, its
# last step, passes a sound release and fails each fault (a stale version where a user reads it,
# the build folder written into a file, plain or compressed, an artifact missing), naming it;
# these releases are small made-up ones.
# usage: release_guards_test.sh SOURCE-DIR
set -uo pipefail
source_dir=$(realpath "$1")
for tool in git dpkg-deb unzip python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (./dev test installs it)"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

# judge CASE EXIT-CODE OUTPUT EXPECTED: EXPECTED empty, the step must pass; else it must fail with
# an OUTPUT that matches the pattern EXPECTED.
judge() {
  local name=$1 code=$2 output=$3 expected=$4
  if [ -z "$expected" ] && [ "$code" -ne 0 ]; then
    echo "FAIL: $name: refused: $output"; status=1
  elif [ -n "$expected" ] && [ "$code" -eq 0 ]; then
    echo "FAIL: $name: not refused"; status=1
  elif [ -n "$expected" ] && [[ $output != *$expected* ]]; then
    echo "FAIL: $name: does not say '$expected': $output"; status=1
  else
    echo "ok: $name"
  fi
}

# case | the change made | what the refusal must say
refusals=(
  "changed file|echo '# more' >>README.md|not committed*README.md"
  "staged file|echo '# more' >>LICENSE && git add LICENSE|not committed*LICENSE"
  "new file|echo new >notes.txt|not committed*notes.txt"
)
for case_line in "${refusals[@]}"; do
  IFS='|' read -r name change expected <<<"$case_line"
  clone=$scratch/${name// /-}
  "$source_dir/tests/package/copy_source.sh" --commit "$source_dir" "$clone" && (cd "$clone" && eval "$change") ||
    { echo "FAIL: cannot set up '$name'"; status=1; continue; }
  output=$(cd "$clone" && packaging/make_release.sh build-release 2>&1)
  judge "a release from a tree with a $name" $? "$output" "$expected"
  [ ! -e "$clone/build-release" ] || { echo "FAIL: the refusal for a $name leaves build-release/ behind"; status=1; }
done

version=9.8.7
build_dir=$scratch/build-here/source

# make_release DIR FAULT: a release of bumpfx $version in DIR, with FAULT (see the cases) in it.
make_release() {
  local out=$1 fault=$2 architecture tree
  mkdir -p "$out"
  for architecture in amd64 arm64; do
    tree=$scratch/tree-$architecture
    rm -rf "$tree"
    mkdir -p "$tree/DEBIAN" "$tree/usr/bin" "$tree/usr/share/man/man6" "$tree/usr/share/man/man1"
    printf 'Package: bumpfx\nVersion: %s\nArchitecture: %s\nMaintainer: t <t@t.invalid>\nDescription: t\n' \
      "$version" "$architecture" >"$tree/DEBIAN/control"
    printf '#!/bin/sh\necho "bumpshot %s"\n' "$version" >"$tree/usr/bin/bumpshot"
    chmod 755 "$tree/usr/bin/bumpshot"
    local page_version=$version
    [ "$fault" = "stale manual page" ] && [ $architecture = arm64 ] && page_version=0.0.1
    printf '.TH BUMPXY 6 2026-12-22 "bumpfx %s" "Games Manual"\n' "$page_version" | gzip -9n >"$tree/usr/share/man/man6/bumpxy.6.gz"
    printf '.TH BUMPSHOT 1 2026-12-22 "bumpfx %s" "User Commands"\n' "$version" | gzip -9n >"$tree/usr/share/man/man1/bumpshot.1.gz"
    [ "$fault" = "build folder in a manual page" ] && [ $architecture = amd64 ] &&
      printf '.\\" from %s/packaging\n' "$build_dir" | gzip -9n >"$tree/usr/share/man/man1/bumpshot.1.gz"
    dpkg-deb --root-owner-group -b "$tree" "$out/bumpfx_${version}_$architecture.deb" >/dev/null
  done
  local windows=bumpfx-$version-windows-x86_64
  mkdir -p "$scratch/$windows"
  printf 'bumpfx %s for Windows (64-bit)\r\n' "$version" >"$scratch/$windows/README.txt"
  printf 'MZ built in %s\n' "$([ "$fault" = "build folder in a program" ] && echo "$build_dir" || echo here)" \
    >"$scratch/$windows/bumpxy.exe"
  local setup_version=$version
  [ "$fault" = "stale installer" ] && setup_version=0.0.1
  printf 'MZ\0\0FileDescription\0bumpfx %s setup\0' "$setup_version" | iconv -t UTF-16LE >"$out/$windows-setup.exe"
  [ "$fault" = "missing Windows zip" ] ||
    (cd "$scratch" && python3 -m zipfile -c "$out/$windows.zip" "$windows")
  local web=bumpfx-$version-web footer=$version
  [ "$fault" = "stale footer" ] && footer=0.0.1
  mkdir -p "$scratch/$web"
  printf '<p class="version">bumpfx %s &middot; <a href="licence.txt">Licence</a></p>\n' "$footer" >"$scratch/$web/index.html"
  tar -czf "$out/$web.tar.gz" -C "$scratch" "$web"
  mkdir -p "$scratch/bumpfx-$version"
  printf 'project(bumpfx VERSION %s LANGUAGES CXX)\n' "$version" >"$scratch/bumpfx-$version/CMakeLists.txt"
  tar -czf "$out/bumpfx-$version.tar.gz" -C "$scratch" "bumpfx-$version"
  rm -rf "${scratch:?}/$windows" "${scratch:?}/$web" "${scratch:?}/bumpfx-$version"
  (cd "$out" && sha256sum bumpfx[-_]* >SHA256SUMS)
}

# case | what the check must say (empty: it passes)
cases=(
  "sound release|"
  "stale manual page|man6/bumpxy.6.gz does not say bumpfx $version"
  "stale footer|footer does not say bumpfx $version"
  "build folder in a program|is written in: windows/bumpfx-$version-windows-x86_64/bumpxy.exe"
  "build folder in a manual page|is written in: amd64/usr/share/man/man1/bumpshot.1"
  "missing Windows zip|no Windows zip"
  "stale installer|installer's version resource does not say bumpfx $version"
)
for case_line in "${cases[@]}"; do
  IFS='|' read -r fault expected <<<"$case_line"
  release=$scratch/release-${fault// /-}
  make_release "$release" "$fault"
  output=$("$source_dir/packaging/check_release.sh" "$release" "$version" "$build_dir" 2>&1)
  judge "the release check of a $fault" $? "$output" "$expected"
done
[ $status -eq 0 ] && echo "release guards: PASS (${#refusals[@]} refusals, ${#cases[@]} release checks)"
exit $status
