#!/usr/bin/env bash
# Builds the browser pages: the three programs as WebAssembly (the wasm tree, Debian's emscripten)
# with their pages, the light-path check for node, each effect's still picture drawn by bumpshot,
# the programs' icons and a web app manifest for each page, and the service worker that keeps them
# for offline use, gathered in OUT-DIR with the licence, the source and the downloads built beside
# (the Debian packages, the Windows zip and installer). Serve OUT-DIR with any static file server.
# ICONS-DIR is where the default tree's packaging build puts the icons (build/packaging/icons), with
# its make_icon beside it, which draws the web apps' larger icons from the same frame.
# BUMPFX_PAGES_URL, where the pages will be served (ending in /), makes the shared-link picture's
# address absolute, as link previews want it; BUMPFX_SOURCE_URL points the index's source link
# elsewhere than the archive of the committed source made here.
# usage: web/build_pages.sh BUMPSHOT ICONS-DIR OUT-DIR
set -euo pipefail
bumpshot=$(realpath "$1")
icons=$(realpath "$2")
out=$(realpath -m "$3")
cd "$(dirname "$0")/.."

cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$(nproc)"
rm -rf "$out"
mkdir -p "$out"
cp build-wasm/web/* "$out/"
# The still pictures show the frame each page starts paused on (host/web/CMakeLists.txt): the
# exact frame, and at 4:3 in two whole-number enlargements (crisp, and small as PNGs) for the
# index, the pages before their first frame and shared links; 1280 pixels are a phone's width of
# the index's picture at three device pixels a pixel.
while read -r program still_frame icon_crop; do
  "$bumpshot" "$program" "$still_frame" "$out/$program.png"
  for size in 640x480 1280x960; do
    "$bumpshot" --size "$size" "$program" "$still_frame" "$out/$program-$size.png"
  done
done < build-wasm/still_frames.txt
programs=$(cut -d' ' -f1 build-wasm/still_frames.txt)

# Each page installs as an app of its own, the index as bumpfx, with the program's icons in the
# package's sizes and 512 pixels (a phone's splash screen), and a maskable one: the crop a quarter
# larger each way, so the icon's own picture fills the safe zone a launcher's mask keeps.
mkdir -p "$out/icons"
make_icon=$(dirname "$icons")/make_icon
icon_entries() {
  local program=$1 size entries=""
  for size in $(cd "$out/icons" && ls "$program"-[0-9]*.png | sed "s/^$program-//; s/\.png$//" | sort -n); do
    entries+="{ \"src\": \"icons/$program-$size.png\", \"sizes\": \"$size\", \"type\": \"image/png\" }, "
  done
  entries+="{ \"src\": \"icons/$program-maskable-512x512.png\", \"sizes\": \"512x512\", \"type\": \"image/png\", \"purpose\": \"maskable\" }"
  printf '%s' "$entries"
}
# maskable_crop WxH+X+Y: the crop 5/4 as large about its middle, moved inside the 320x200 frame.
maskable_crop() {
  echo "$1" | awk -F'[x+]' '{
    w = int($1 * 5 / 4 + 0.5); h = int($2 * 5 / 4 + 0.5)
    x = int($3 - (w - $1) / 2); y = int($4 - (h - $2) / 2)
    if (x < 0) x = 0; if (y < 0) y = 0; if (x + w > 320) x = 320 - w; if (y + h > 200) y = 200 - h
    printf "%dx%d+%d+%d\n", w, h, x, y }'
}
# write_manifest FILE NAME START-PAGE ICON-PROGRAM DESCRIPTION [ORIENTATION]
write_manifest() {
  local orientation=""
  [ -z "${6:-}" ] || orientation=$'\n  "orientation": "'"$6"'",'
  cat >"$out/$1" <<MANIFEST
{
  "id": "$3",
  "name": "$2",
  "short_name": "$2",
  "description": "$5",
  "start_url": "$3",
  "scope": "./",
  "display": "standalone",$orientation
  "background_color": "#000000",
  "theme_color": "#000000",
  "icons": [$(icon_entries "$4")]
}
MANIFEST
}
while read -r program still_frame icon_crop; do
  if [ ! -f "$icons/$program-frame.png" ] || [ ! -x "$make_icon" ]; then
    echo "build_pages.sh: no icons of $program in $icons (the default tree's target install_files makes them)" >&2
    exit 1
  fi
  for icon in "$icons"/hicolor/*/apps/"$program".png; do
    cp "$icon" "$out/icons/$program-$(basename "$(dirname "$(dirname "$icon")")").png"
  done
  scratch_svg=$(mktemp --suffix=.svg)
  "$make_icon" "$icons/$program-frame.png" "$icon_crop" "$scratch_svg" 512 "$out/icons/$program-512x512.png"
  "$make_icon" "$icons/$program-frame.png" "$(maskable_crop "$icon_crop")" "$scratch_svg" \
    512 "$out/icons/$program-maskable-512x512.png"
  rm -f "$scratch_svg"
  write_manifest "$program.webmanifest" "$program" "$program.html" "$program" \
    "The $program relief-lighting effect, 320x200 in 256 colours." landscape
done < build-wasm/still_frames.txt
# The index is a page of text: it turns with the phone.
write_manifest bumpfx.webmanifest bumpfx index.html "$(echo "$programs" | tail -1)" \
  "Three relief-lighting effects: a raised word lit by a moving light."
# The licence: the project's LICENSE where the tree has one, else the package's copyright file.
if [ -f LICENSE ]; then cp LICENSE "$out/licence.txt"; else cp debian/copyright "$out/licence.txt"; fi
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
sed -i "s|@PAGES_URL@|$(escape "${BUMPFX_PAGES_URL:-}")|g" "$out"/*.html
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-wasm/CMakeCache.txt)
sed -i "s|@PROJECT_VERSION@|$project_version|" "$out/index.html"

# The downloads built beside the pages, linked from the index where there are any.
downloads=""
for file in build-package/bumpfx_*.deb build-arm64/package/bumpfx_*.deb build-windows/bumpfx-*.zip \
            build-windows/bumpfx-*.exe; do
  [ -f "$file" ] || continue
  cp "$file" "$out/"
  name=$(basename "$file")
  downloads+="<li><a href=\"$name\">$name</a> ($(stat -c %s "$file" | awk '{ printf "%.1f", $1 / 1048576 }') MB)</li>"
done
if [ -n "$downloads" ]; then
  sed -i "s|@DOWNLOADS@|$(escape "$downloads")|" "$out/index.html"
else
  sed -i '/id="downloads"/,/<\/section>/d' "$out/index.html"
fi

# The offline store: every file of the pages but the source and the downloads; its version is
# their digest, so the browser takes a new build as a new version.
stored=$(cd "$out" && find . -type f ! -name '*.deb' ! -name '*.zip' ! -name '*.exe' ! -name '*.tar.gz' \
  ! -name service_worker.js | sed 's|^\./||' | LC_ALL=C sort)
version=$(cd "$out" && cat $stored | sha256sum | cut -c1-16)
files=$(printf '"./", '; printf '"%s", ' $stored | sed 's/, $//')
sed -i -e "s|@VERSION@|$version|" -e "s|@FILES@|$(escape "$files")|" "$out/service_worker.js"
echo "web pages in $out/" >&2
