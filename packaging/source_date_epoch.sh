#!/usr/bin/env bash
# Prints the time every artifact is stamped with, so that builds of one source give the same
# bytes: the commit's time in a git checkout of the tree, else the newest debian/changelog entry's
# (a source tarball, a Debian source package).
# usage: packaging/source_date_epoch.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
  git log -1 --format=%ct
else
  date -d "$(sed -n 's/^ -- .*>  //p' debian/changelog | head -n 1)" +%s
fi
