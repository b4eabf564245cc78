#!/usr/bin/env bash
# The package check as a test of the default build tree: builds the Debian package the way
# `./dev package` does, then checks it against the tested bumpshot. Skips (77) without the tools.
# usage: build_and_check_package.sh SOURCE-DIR REFERENCE-BUMPSHOT PROGRAM...
set -uo pipefail
source_dir=$1
shift
for tool in dpkg-buildflags dpkg-deb cpack lintian desktop-file-validate appstreamcli man; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (./dev test installs it)"
    exit 77
  fi
done
package=$("$source_dir/packaging/build_package.sh") || { echo "FAIL: the package does not build"; exit 1; }
exec "$source_dir/tests/package/check_package.sh" "$source_dir/$package" "$@"
