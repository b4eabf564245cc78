#!/usr/bin/env bash
# Builds the Debian package as a distribution builds it: the package build tree (prefix /usr, no
# tests) with the distribution's hardening flags for the package's architecture, then CPack,
# every file stamped with SOURCE_DATE_EPOCH (the commit's time unless set), so that the same
# source gives the same package in any folder.
# Without ARCH it is this machine's (build-package/); arm64 cross-builds (build-arm64/package/).
# BUMPFX_PAGES_URL, where the web pages are served, gives the AppStream metainfo its screenshots.
# Prints the package's path.
# usage: packaging/build_package.sh [arm64]
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  "") preset=package tree=build-package architecture=$(dpkg --print-architecture) compiler=gcc ;;
  arm64) preset=arm64-package tree=build-arm64/package architecture=arm64 compiler=aarch64-linux-gnu-gcc ;;
  *) echo "usage: packaging/build_package.sh [arm64]" >&2; exit 2 ;;
esac
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(packaging/source_date_epoch.sh)}
flags=(env DEB_BUILD_MAINT_OPTIONS=hardening=+all CC=$compiler dpkg-architecture -a "$architecture" -c
  dpkg-buildflags --get)
compile_flags="$("${flags[@]}" CXXFLAGS) $("${flags[@]}" CPPFLAGS)"
# dpkg-buildflags leaves -ffile-prefix-map out in a folder whose path has a space (it cannot quote
# one); without it the folder reaches the debug information and the build-id. Quoted for the shell
# the build runs its commands in.
case "$compile_flags" in
  *-ffile-prefix-map=*) ;;
  *) compile_flags+=" -ffile-prefix-map=$(printf '%q' "$PWD")=." ;;
esac
cmake --preset "$preset" -DCMAKE_CXX_FLAGS="$compile_flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$("${flags[@]}" LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$("${flags[@]}" LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$("${flags[@]}" LDFLAGS)" -DBUMPFX_PAGES_URL="${BUMPFX_PAGES_URL:-}" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" >&2
rm -f "$tree"/bumpfx_*.deb
# CPack gives the folders it makes and the package's own members the modes the umask leaves.
(cd "$tree" && umask 022 && cpack -G DEB >/dev/null)
package=$(echo "$tree"/bumpfx_*_"$architecture".deb)
echo "package: $package" >&2
echo "$package"
