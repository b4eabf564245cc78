#!/usr/bin/env bash
# The same source gives the same package: the Debian package the package test built in the source
# tree (build-package/, as `./dev package` builds it) and the one built from a copy of the tree in
# a deeper folder whose path has a space, under another umask, time zone and locale, must be byte
# for byte the same, and hold neither folder's path. Skips (77) without the tools.
# usage: reproducible_package_test.sh SOURCE-DIR
set -uo pipefail
source_dir=$(realpath "$1")
for tool in dpkg-buildflags dpkg-deb cpack git; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (./dev test installs it)"
    exit 77
  fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
first_package=$(echo "$source_dir"/build-package/bumpfx_*_"$(dpkg --print-architecture)".deb)
[ -f "$first_package" ] || { echo "FAIL: no package in $source_dir/build-package/: the package test builds it"; exit 1; }

copy="$scratch/second folder/deeper/bumpfx"
"$source_dir/tests/package/copy_source.sh" "$source_dir" "$copy" || exit 1
# The time the package test's build was stamped with (the commit's then: HEAD may have moved since).
stamp=$(dpkg-deb --fsys-tarfile "$first_package" | TZ=UTC tar -tv --full-time | awk 'NR == 1 { print $4 " " $5 }')
epoch=$(date -u -d "$stamp UTC" +%s) || { echo "FAIL: no time stamp in $first_package"; exit 1; }
(cd "$copy" && umask 002 && SOURCE_DATE_EPOCH=$epoch TZ=Asia/Tokyo LC_ALL=C packaging/build_package.sh \
  >"$copy.log" 2>&1) || { echo "FAIL: the package does not build in $copy:"; tail -n 20 "$copy.log"; exit 1; }
second_package=$(echo "$copy"/build-package/bumpfx_*.deb)

status=0
if cmp -s "$first_package" "$second_package"; then
  echo "the two builds give the same package: $(sha256sum <"$first_package" | cut -c1-64)"
else
  echo "FAIL: the two builds of $(basename "$first_package") differ:"
  if command -v diffoscope >/dev/null; then
    diffoscope --no-progress "$first_package" "$second_package" | head -n 60
  else
    diff <(dpkg-deb -I "$first_package") <(dpkg-deb -I "$second_package") | head -n 10
    diff <(dpkg-deb --fsys-tarfile "$first_package" | tar -tv --full-time) \
      <(dpkg-deb --fsys-tarfile "$second_package" | tar -tv --full-time) | head -n 20
    cmp -l <(dpkg-deb --fsys-tarfile "$first_package") <(dpkg-deb --fsys-tarfile "$second_package") | head -n 5
  fi
  status=1
fi

unpacked=$scratch/unpacked
dpkg-deb -x "$second_package" "$unpacked"
for folder in "$source_dir" "$copy"; do
  found=$(grep -rlaF -- "$folder" "$unpacked")
  [ -z "$found" ] || { echo "FAIL: the package holds the build folder $folder in: $found"; status=1; }
done
[ $status -eq 0 ] && echo "reproducible package: PASS ($(basename "$first_package"), built in $source_dir and in $copy)"
exit $status
