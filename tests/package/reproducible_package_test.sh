#!/usr/bin/env bash
# The same source gives the same package: the Debian package built as `./dev package` builds it,
# in two copies of the tree at different depths, under different umasks, time zones and locales,
# must be byte for byte the same, and hold neither copy's path. Skips (77) without the tools.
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
epoch=$("$source_dir/packaging/source_date_epoch.sh")

# build_copy FOLDER UMASK TZ LOCALE: the package of a fresh copy of the tree in FOLDER.
build_copy() {
  local folder=$1
  "$source_dir/tests/package/copy_source.sh" "$source_dir" "$folder" || return 1
  (cd "$folder" && umask "$2" && SOURCE_DATE_EPOCH=$epoch TZ=$3 LC_ALL=$4 packaging/build_package.sh \
    >"$folder.log" 2>&1) || { echo "FAIL: the package does not build in $folder:"; tail -n 20 "$folder.log"; return 1; }
}
first=$scratch/a/bumpfx
second=$scratch/second-folder/deeper/bumpfx
build_copy "$first" 022 UTC C.UTF-8 || exit 1
build_copy "$second" 002 Asia/Tokyo C || exit 1
first_package=$(echo "$first"/build-package/bumpfx_*.deb)
second_package=$(echo "$second"/build-package/bumpfx_*.deb)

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
for folder in "$first" "$second"; do
  found=$(grep -rlaF -- "$folder" "$unpacked")
  [ -z "$found" ] || { echo "FAIL: the package holds the build folder $folder in: $found"; status=1; }
done
[ $status -eq 0 ] && echo "reproducible package: PASS ($(basename "$first_package"), built in two folders)"
exit $status
