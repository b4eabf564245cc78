#!/usr/bin/env bash
# The browser tests as a test of the default build tree: builds the pages (web/build_pages.sh)
# into build/web, installs the pinned browser driver (package-lock.json, on the distribution's own
# Node.js) and runs browser_test.mjs in Debian's headless Chromium. Skips (77) where emscripten, node, npm or Chromium is missing.
# usage: run_browser_tests.sh SOURCE-DIR BUMPSHOT ICONS-DIR NATIVE-LIGHT-CHECK PROGRAM...
set -uo pipefail
source_dir=$(realpath "$1")
bumpshot=$2
icons=$3
light_check=$4
shift 4
for tool in emcc node npm chromium; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (./dev test installs it)"
    exit 77
  fi
done
set -e
"$source_dir/web/build_pages.sh" "$bumpshot" "$icons" "$source_dir/build/web"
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
