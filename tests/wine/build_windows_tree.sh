#!/usr/bin/env bash
# The Windows tree (build-windows/) as `./dev windows` configures and builds it, its icons drawn with
# the default tree's bumpshot and make_icon: what the Wine test runs, built before it as a test of
# its own so that the build and the waits of other tests overlap. Skips (77) without MinGW-w64.
# usage: build_windows_tree.sh SOURCE-DIR BUMPSHOT MAKE-ICON
set -uo pipefail
source_dir=$1
bumpshot=$2
make_icon=$3
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "SKIP: x86_64-w64-mingw32-g++-posix is not installed (./dev test installs g++-mingw-w64-x86-64-posix)," \
    "so the Windows programs cannot be built"
  exit 77
fi
cd "$source_dir"
cmake --preset windows -DBUMPFX_ICON_BUMPSHOT="$bumpshot" -DBUMPFX_ICON_MAKE_ICON="$make_icon" >/dev/null ||
  { echo "FAIL: the Windows tree does not configure"; exit 1; }
cmake --build --preset windows -j "$(nproc)" || { echo "FAIL: the Windows tree does not build"; exit 1; }
