#!/usr/bin/env bash
# `cmake --install` of a build tree under a prefix of the test's own: the programs, bumpshot with
# its encoder plugin, bumpfx-screensaver, and the screensaver hacks and their settings files under
# that same prefix; no installed file names the prefix the build was configured with, or any but
# the test's own.
# usage: install_prefix_test.sh BUILD-DIR PROGRAM...
set -uo pipefail
build_dir=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install exits with $?"; exit 1; }
status=0
for program in "$@"; do
  [ -x "$prefix/bin/$program" ] || { echo "FAIL: $prefix/bin/$program is not installed"; status=1; }
done
python3 "$(dirname "$0")/check_hacks.py" "$prefix" "$@" || status=1
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
python3 "$(dirname "$0")/check_prefix.py" "$prefix" "$configured" || status=1
# bumpshot finds its encoder plugin from its own folder, under any prefix.
if [ -x "$prefix/bin/bumpshot" ]; then
  "$prefix/bin/bumpshot" bumpsoft 0-1 "$prefix/clip.webp" || { echo "FAIL: the installed bumpshot cannot write .webp"; status=1; }
fi
[ "$("$prefix/bin/bumpfx-screensaver" --version 2>&1)" = "$("$build_dir/bin/bumpfx-screensaver" --version)" ] ||
  { echo "FAIL: $prefix/bin/bumpfx-screensaver is not installed, or not the build tree's"; status=1; }
[ $status -eq 0 ] && echo "install under another prefix: PASS ($*)"
exit $status
