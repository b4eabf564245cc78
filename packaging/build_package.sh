#!/usr/bin/env bash
# Builds the Debian package as a distribution builds it: the package build tree (prefix /usr, no
# tests) with the distribution's hardening flags, then CPack. Prints the package's path.
# usage: packaging/build_package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

flags=(env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get)
cmake --preset package -DCMAKE_CXX_FLAGS="$("${flags[@]}" CXXFLAGS) $("${flags[@]}" CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$("${flags[@]}" LDFLAGS)" >/dev/null
cmake --build --preset package -j "$(nproc)" >&2
rm -f build-package/bumpfx_*.deb
(cd build-package && cpack -G DEB >/dev/null)
package=$(echo build-package/bumpfx_*.deb)
echo "package: $package" >&2
echo "$package"
