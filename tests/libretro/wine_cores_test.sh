#!/usr/bin/env bash
# The Windows cores under Wine: cross-builds the DLLs and core_frames.exe (the least frontend) with
# the windows preset's settings into a tree of their own (build-windows-cores/, the cores alone,
# so it never races the Wine test's build-windows/), then in a Wine prefix of the test's own each
# DLL's frame after N runs must be bumpshot's frame N - 1 byte for byte, and Esc in the poll of
# run K must leave frame K - 1 on show and ask for a shutdown. Skips (77) without MinGW-w64,
# Wine or ImageMagick.
# usage: wine_cores_test.sh SOURCE-DIR BUMPSHOT PROGRAM...
set -uo pipefail
source_dir=$(realpath "$1")
bumpshot=$(realpath "$2")
shift 2
programs=("$@")
for tool in x86_64-w64-mingw32-g++-posix wine wineboot wineserver convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (./dev test installs it)"
    exit 77
  fi
done

cd "$source_dir" || exit 1
tree=$source_dir/build-windows-cores
cmake --preset windows -B "$tree" -DBUMPFX_HOST=libretro -DBUMPFX_TOOLS=OFF >/dev/null ||
  { echo "FAIL: the Windows cores' tree does not configure"; exit 1; }
cores=("${programs[@]/%/_libretro}")
cmake --build "$tree" -j "$(nproc)" --target "${cores[@]}" core_frames >/dev/null ||
  { echo "FAIL: the Windows cores do not build"; exit 1; }

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME=$scratch
unset DISPLAY WAYLAND_DISPLAY 87  # a console program: no window, no variable of the caller's
trap 'wineserver -k 2>/dev/null; rm -rf "$scratch"' EXIT
wineboot -i >/dev/null 2>&1 || { echo "FAIL: wineboot cannot make a Wine prefix"; exit 1; }

failures=()
fail() { failures+=("$1"); echo "FAIL: $1"; }
rgb() { convert "$1" -depth 8 "rgb:$2"; }
# frames_of PROGRAM RUNS [ESC-RUN]: the DLL's last frame as RGB in $scratch/core.rgb; prints what core_frames says.
frames_of() {
  wine "$tree/bin/core_frames.exe" "Z:${tree//\//\\}\\bin\\$1_libretro.dll" "$2" "Z:${scratch//\//\\}\\core.ppm" ${3:+"$3"} &&
    rgb "$scratch/core.ppm" "$scratch/core.rgb"
}
bumpshot_rgb() {
  "$bumpshot" "$1" "$2" "$scratch/frame.png" && rgb "$scratch/frame.png" "$scratch/frame.rgb"
}

# The frames the RetroArch test holds the Linux cores to, the light off the centre.
declare -A runs_of=([bumpxy]=51 [bumpdiag]=151 [bumpsoft]=401)
for program in "${programs[@]}"; do
  runs=${runs_of[$program]:-}
  [ -n "$runs" ] || { fail "no frame case for $program"; continue; }
  said=$(frames_of "$program" "$runs" | tr -d '\r') || { fail "$program's DLL does not run $runs frames under Wine"; continue; }
  [ "$said" = "frames shown: $runs, shutdown requested: no" ] || fail "$program's DLL: $said"
  bumpshot_rgb "$program" $((runs - 1)) && cmp -s "$scratch/core.rgb" "$scratch/frame.rgb" ||
    fail "$program's DLL after $runs runs is not bumpshot's frame $((runs - 1))"
done
program=${programs[0]}
said=$(frames_of "$program" 12 5 | tr -d '\r') || fail "$program's DLL does not run with Esc under Wine"
[ "$said" = "frames shown: 12, shutdown requested: yes" ] || fail "$program's DLL with Esc in run 5: $said"
bumpshot_rgb "$program" 4 && cmp -s "$scratch/core.rgb" "$scratch/frame.rgb" ||
  fail "$program's DLL does not keep frame 4 on show after Esc in run 5"

if [ ${#failures[@]} -eq 0 ]; then
  echo "Windows cores under Wine: PASS (${programs[*]}, and Esc)"
else
  echo "Windows cores under Wine: FAIL (${#failures[@]} problem(s))"
  exit 1
fi
