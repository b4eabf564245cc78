#!/usr/bin/env bash
# Builds the browser pages: the three programs as WebAssembly (the wasm tree, Debian's emscripten)
# with their pages, the light-path check for node, and each effect's still picture drawn by
# bumpshot, gathered in OUT-DIR with the licence and the source. Serve OUT-DIR with any static
# file server.
# BUMPFX_PAGES_URL, where the pages will be served (ending in /), makes the shared-link picture's
# address absolute, as link previews want it; BUMPFX_SOURCE_URL points the index's source link
# elsewhere than the archive of the committed source made here.
# usage: web/build_pages.sh BUMPSHOT OUT-DIR
set -euo pipefail
bumpshot=$(realpath "$1")
out=$(realpath -m "$2")
cd "$(dirname "$0")/.."

cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$(nproc)"
rm -rf "$out"
mkdir -p "$out"
cp build-wasm/web/* "$out/"
# The still pictures show the frame each page starts paused on (host/web/CMakeLists.txt).
while read -r program still_frame; do
  "$bumpshot" "$program" "$still_frame" "$out/$program.png"
done < build-wasm/still_frames.txt
# The licence: the project's LICENSE where the tree has one, else the package's copyright file.
if [ -f LICENSE ]; then cp LICENSE "$out/licence.txt"; else cp packaging/debian/copyright "$out/licence.txt"; fi
source_url=${BUMPFX_SOURCE_URL:-}
if [ -z "$source_url" ] && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # The animated pictures of the README stay out: they are most of the archive's weight.
  git archive --format=tar.gz --prefix=bumpfx/ -o "$out/bumpfx-source.tar.gz" HEAD -- . ':!docs/*.gif'
  source_url=bumpfx-source.tar.gz
fi
escape() { printf '%s' "$1" | sed 's/[&|\\]/\\&/g'; }
if [ -n "$source_url" ]; then
  sed -i "s|@SOURCE_URL@|$(escape "$source_url")|" "$out/index.html"
else
  sed -i 's|<a href="@SOURCE_URL@">Source</a> &middot; ||' "$out/index.html"
fi
sed -i "s|@PAGES_URL@|$(escape "${BUMPFX_PAGES_URL:-}")|g" "$out/index.html"
echo "web pages in $out/" >&2
