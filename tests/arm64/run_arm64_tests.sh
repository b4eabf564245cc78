#!/usr/bin/env bash
# The arm64 build under QEMU user mode, as a test of the default tree: builds the arm64 package as
# `./dev arm64` does (build-arm64/package/, its tests with it, reused between runs) and checks it like
# the native one; runs its unit, picture, desktop-host and libretro-core tests, then the renderer
# tests of an arm64 sanitizer build, each test binary started once per shard of its cases; holds
# arm64 bumpshot's frames and light path byte for byte to this machine's. On arm64 long double is
# the 128-bit format, so this is where the extended-precision helpers earn the frames. Skips (77)
# without the cross compiler, the arm64 libraries or QEMU.
# usage: run_arm64_tests.sh SOURCE-DIR NATIVE-BUMPSHOT NATIVE-LIGHT-CHECK PROGRAM...
set -uo pipefail
source_dir=$(realpath "$1")
native_bumpshot=$(realpath "$2")
native_light_check=$(realpath "$3")
shift 3
programs=("$@")

if ! command -v aarch64-linux-gnu-g++ >/dev/null; then
  echo "SKIP: aarch64-linux-gnu-g++ is not installed (./dev test installs g++-aarch64-linux-gnu)"
  exit 77
fi
qemu=$(command -v qemu-aarch64-static qemu-aarch64 | head -1)
if [ -z "$qemu" ]; then
  echo "SKIP: QEMU user mode for aarch64 is not installed (./dev test installs qemu-user-static)"
  exit 77
fi
for tool in dpkg-buildflags dpkg-architecture dpkg-deb cpack lintian desktop-file-validate man; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (./dev test installs it)"
    exit 77
  fi
done
for package in libsdl2-dev:arm64 libpng-dev:arm64 libgif-dev:arm64 libgtest-dev:arm64 libasan8:arm64 \
  libubsan1:arm64; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    echo "SKIP: $package is not installed (./dev test adds the arm64 architecture and installs it)"
    exit 77
  fi
done

cd "$source_dir"
jobs=$(nproc)
# The package's tree carries the tests (built only when named): one arm64 build for both.
package=$("$source_dir/packaging/build_package.sh" arm64) || { echo "FAIL: the arm64 package does not build"; exit 1; }
cmake --build --preset arm64-package -j "$jobs" --target unit_tests renderer_tests picture_tests system_tests desktop_host_tests \
  libretro_tests light_path_check || { echo "FAIL: the arm64 tests do not build"; exit 1; }
arm64_bin=$source_dir/build-arm64/package/bin
qemu=("$qemu" -L /)  # the arm64 loader and libraries are this machine's, by multiarch

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
failures=()
fail() { failures+=("$1"); echo "FAIL: $1"; }

# The light path takes the longest (quad arithmetic in software, emulated), so it runs beside the rest.
"$native_light_check" >"$work/light-native.txt" &
native_light=$!
"${qemu[@]}" "$arm64_bin/light_path_check" >"$work/light-arm64.txt" &
arm64_light=$!

"$source_dir/tests/package/check_package.sh" "$source_dir/$package" "$native_bumpshot" "${programs[@]}" ||
  fail "the arm64 package fails its check"

# The preset's tests stay in their own process (unit, picture, desktop host, and the libretro
# cores loaded by the test's own small frontend, frame for frame): those that start programs as
# children need the kernel to run arm64 files itself (binfmt), which QEMU user mode alone does not
# give; the frames below cover those programs' drawing.
run_binaries=("$source_dir/tests/arm64/run_test_binaries.py" "$source_dir" "$jobs")
"${run_binaries[@]}" --preset arm64 || fail "arm64 unit, picture, desktop-host or libretro-core tests fail under QEMU"

# The NEON twins against the plain loops on random maps once more, under AddressSanitizer and
# UBSan: every look-up and store of a step, and the lanes' arithmetic, checked on arm64 itself.
# ASAN_OPTIONS as the preset gives ctest: no leak check under QEMU.
if cmake --preset arm64-sanitize >/dev/null &&
  cmake --build --preset arm64-sanitize -j "$jobs" --target renderer_tests; then
  ASAN_OPTIONS=detect_leaks=0 "${run_binaries[@]}" --preset arm64-sanitize ||
    fail "the arm64 renderer tests fail under the sanitizers"
else
  fail "the arm64 sanitizer build fails"
fi

# Frames 0-300 as one animation (every frame and the palette) and two far frames as grey maps.
frame_cases=()
for program in "${programs[@]}"; do
  frame_cases+=("$program 0-300 gif" "$program 7099 pgm" "$program 1000000 pgm")
done
pids=()
for frame_case in "${frame_cases[@]}"; do
  read -r program frame format <<<"$frame_case"
  name=$program-$frame.$format
  { "$native_bumpshot" "$program" "$frame" "$work/native-$name" &&
      "${qemu[@]}" "$arm64_bin/bumpshot" "$program" "$frame" "$work/arm64-$name"; } &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
wait "${pids[@]}"
for frame_case in "${frame_cases[@]}"; do
  read -r program frame format <<<"$frame_case"
  name=$program-$frame.$format
  if [ ! -s "$work/native-$name" ] || [ ! -s "$work/arm64-$name" ]; then
    fail "bumpshot cannot render $program $frame as .$format on both machines"
  elif ! cmp -s "$work/native-$name" "$work/arm64-$name"; then
    fail "arm64 bumpshot draws $program $frame differently: $(cmp "$work/native-$name" "$work/arm64-$name" | head -1)"
  fi
done

wait "$native_light" || fail "the native light-path check exits with $?"
wait "$arm64_light" || fail "the arm64 light-path check exits with $? under QEMU"
if ! diff "$work/light-native.txt" "$work/light-arm64.txt" >"$work/light.diff"; then
  head -20 "$work/light.diff"
  fail "the arm64 light path differs from the native one"
elif [ ! -s "$work/light-native.txt" ]; then
  fail "the light-path check prints nothing to compare"
fi

if [ ${#failures[@]} -eq 0 ]; then
  echo "arm64 test: PASS (unit, picture, desktop-host, libretro-core and sanitized renderer tests, ${#frame_cases[@]} frame files, the light path and the package under QEMU)"
else
  echo "arm64 test: FAIL (${#failures[@]} problem(s))"
  exit 1
fi
