#!/usr/bin/env bash
# The browser tests as tests of the default build tree, in two steps: web_pages builds the pages
# (web/build_pages.sh) into build/web; browser installs the pinned browser driver
# (package-lock.json, on the distribution's own Node.js) and runs browser_test.mjs on them in
# Debian's headless Chromium. Skips (77) where emscripten, node, npm or Chromium is missing.
# usage: run_browser_tests.sh web_pages|browser SOURCE-DIR BUMPSHOT ICONS-DIR NATIVE-LIGHT-CHECK PROGRAM...
set -uo pipefail
step=$1
source_dir=$(realpath "$2")
bumpshot=$3
icons=$4
light_check=$5
shift 5
for tool in emcc node npm chromium; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (./dev test installs it)"
    exit 77
  fi
done
set -e
if [ "$step" = web_pages ]; then
  exec "$source_dir/web/build_pages.sh" "$bumpshot" "$icons" "$source_dir/build/web"
fi
[ -f "$source_dir/build-wasm/bin/light_path_check.js" ] ||
  { echo "FAIL: no pages in $source_dir/build/web: the web_pages test builds them"; exit 1; }
cd "$source_dir/tests/web"
# npm's warnings stay on the screen; tests/web/.npmrc makes a driver that does not declare this
# Node.js stop the install.
if ! npm ci --no-audit --no-fund >/dev/null; then
  echo "FAIL: npm could not install the browser tests' tools from tests/web/package-lock.json on" \
    "Node.js $(node --version) (npm $(npm --version)); npm's message above says why"
  exit 1
fi
exec node browser_test.mjs "$source_dir/build/web" "$bumpshot" "$light_check" \
  "$source_dir/build-wasm/bin/light_path_check.js" "$@"
