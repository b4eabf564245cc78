#!/usr/bin/env bash
# Builds the browser pages: the three programs as WebAssembly (the wasm tree, Debian's emscripten)
# with their pages, the light-path check for node, and each effect's still picture drawn by
# bumpshot, gathered in OUT-DIR. Serve OUT-DIR with any static file server.
# usage: web/build_pages.sh BUMPSHOT OUT-DIR
set -euo pipefail
bumpshot=$(realpath "$1")
out=$(realpath -m "$2")
cd "$(dirname "$0")/.."

still_frame=0  # the index page's picture of each effect: the light centred
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$(nproc)"
rm -rf "$out"
mkdir -p "$out"
cp build-wasm/web/* "$out/"
for page in build-wasm/web/*.html; do
  program=$(basename "$page" .html)
  [ "$program" = index ] && continue
  "$bumpshot" "$program" "$still_frame" "$out/$program.png"
done
echo "web pages in $out/" >&2
