#!/usr/bin/env bash
# Checks a built bumpfx Debian package without installing it: lintian, then the unpacked tree
# (file layout, stripped binaries, bumpshot's frames and its encoder plugin against a tested
# bumpshot, menu entries, screensaver hacks, manual pages). build_and_check_package.sh builds the package and runs it.
# usage: check_package.sh PACKAGE.deb REFERENCE-BUMPSHOT [PROGRAM...]
#   PROGRAM: the desktop programs the package must carry (bumpxy bumpdiag bumpsoft)
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 PACKAGE.deb REFERENCE-BUMPSHOT [PROGRAM...]" >&2
  exit 2
fi
package=$(realpath "$1")
reference_bumpshot=$(realpath "$2")
shift 2
programs=("$@")

failures=()
fail() { failures+=("$1"); echo "FAIL: $1"; }

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT

# Lintian finds neither errors nor warnings in a package fit to publish.
source "$(dirname "$0")/lintian_check.sh"
run_lintian "$package" || fail "lintian reports $lintian_errors error(s) and $lintian_warnings warning(s)"

dpkg-deb -x "$package" "$unpacked" || fail "dpkg-deb -x cannot unpack $package"
root=$unpacked/usr
version=$(dpkg-deb -f "$package" Version)

# A package for another architecture is checked here too: its programs run under QEMU user mode.
architecture=$(dpkg-deb -f "$package" Architecture)
run=()
case $architecture in
  amd64) machine="x86-64" ;;
  arm64) machine="ARM aarch64" ;;
  *) machine="" ;;
esac
if [ "$architecture" != "$(dpkg --print-architecture)" ]; then
  case $architecture in
    arm64) qemu=$(command -v qemu-aarch64-static qemu-aarch64 | head -1) ;;
    *) qemu="" ;;
  esac
  [ -n "$qemu" ] || { echo "FAIL: no QEMU user mode to run $architecture programs"; exit 1; }
  run=("$qemu" -L /)  # the loader and libraries of that architecture come from multiarch
fi

# bumpshot's WebP and video encoders, private to it, in the architecture's library folder.
multiarch=$(dpkg-architecture -a "$architecture" -qDEB_HOST_MULTIARCH 2>/dev/null)
plugin=lib/$multiarch/bumpfx/bumpshot-video.so
expected=(bin/bumpshot "$plugin" share/man/man1/bumpshot.1.gz share/doc/bumpfx/copyright
  share/doc/bumpfx/changelog.gz)
icon_sizes=(16 24 32 48 64 128 256)
if [ ${#programs[@]} -gt 0 ]; then
  expected+=(bin/bumpfx-screensaver share/man/man1/bumpfx-screensaver.1.gz)
fi
for program in "${programs[@]}"; do
  expected+=("bin/$program" "share/man/man6/$program.6.gz" "share/applications/$program.desktop"
    "libexec/xscreensaver/$program" "share/xscreensaver/config/$program.xml"
    "share/applications/screensavers/$program.desktop" "share/icons/hicolor/scalable/apps/$program.svg")
  for size in "${icon_sizes[@]}"; do expected+=("share/icons/hicolor/${size}x$size/apps/$program.png"); done
done
# Each program as a libretro core, and its info file, where Debian's RetroArch looks.
cores=()
for program in "${programs[@]}"; do
  cores+=("lib/$multiarch/libretro/${program}_libretro.so")
  expected+=("lib/$multiarch/libretro/${program}_libretro.so" "share/libretro/info/${program}_libretro.info")
done
for path in "${expected[@]}"; do
  [ -f "$root/$path" ] || fail "the package lacks /usr/$path"
done

# The copyright file holds the source tree's LICENSE: its holders and its text, as one Expat paragraph.
license=$(dirname "$0")/../../LICENSE
copyright=$root/share/doc/bumpfx/copyright
if [ -f "$copyright" ]; then
  holders=$(sed -n 's/^Copyright (c) //p' "$license")
  grep -qx "Copyright: $holders" "$copyright" || fail "the package's copyright does not name $holders as LICENSE does"
  cmp -s <(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//') \
    <(sed -n '/^Permission/,$p' "$license") || fail "the package's copyright does not carry LICENSE's text"
fi

if [ ${#programs[@]} -gt 0 ]; then
  python3 "$(dirname "$0")/check_hacks.py" "$root" "${programs[@]}" || fail "the screensaver hacks are not all in place"
  [[ $(dpkg-deb -f "$package" Suggests) == *xscreensaver* ]] || fail "the package does not suggest xscreensaver"
  [[ $(dpkg-deb -f "$package" Depends) == *python3* ]] || fail "the package does not depend on python3 (bumpfx-screensaver)"
fi

for binary in "$root"/bin/*; do
  if [ "${binary##*/}" = bumpfx-screensaver ]; then  # a script: runs wherever python3 does
    [ "$(head -n 1 "$binary")" = "#!/usr/bin/python3" ] || fail "/usr/bin/bumpfx-screensaver does not start with #!/usr/bin/python3"
    [ "$(python3 "$binary" --version)" = "bumpfx-screensaver $version" ] || fail "bumpfx-screensaver --version does not print $version"
    continue
  fi
  description=$(file -b "$binary")
  [[ $description == *ELF*", stripped"* ]] || fail "/usr/bin/${binary##*/} is not a stripped executable: $description"
  [ -z "$machine" ] || [[ $description == *", $machine,"* ]] || fail "/usr/bin/${binary##*/} is not for $architecture ($machine): $description"
done
if [ -f "$root/$plugin" ]; then
  description=$(file -b "$root/$plugin")
  [[ $description == *"ELF"*"shared object"*", stripped"* ]] || fail "/usr/$plugin is not a stripped shared object: $description"
  [ -z "$machine" ] || [[ $description == *", $machine,"* ]] || fail "/usr/$plugin is not for $architecture ($machine): $description"
  [ ! -x "$root/$plugin" ] || fail "/usr/$plugin is executable"
fi
for core in "${cores[@]}"; do
  [ -f "$root/$core" ] || continue
  description=$(file -b "$root/$core")
  [[ $description == *"ELF"*"shared object"*", stripped"* ]] || fail "/usr/$core is not a stripped shared object: $description"
  [ -z "$machine" ] || [[ $description == *", $machine,"* ]] || fail "/usr/$core is not for $architecture ($machine): $description"
  [ ! -x "$root/$core" ] || fail "/usr/$core is executable"
  # A frontend finds the entry points by name; nothing else of the core is anyone's to bind to.
  exported=$(readelf --dyn-syms -W "$root/$core" | awk '$5 != "LOCAL" && $7 != "UND" && NF >= 8 && $1 != "Num:" { print $8 }')
  others=$(grep -v '^retro_' <<<"$exported" | tr '\n' ' ')
  grep -qx retro_run <<<"$exported" && grep -qx retro_api_version <<<"$exported" && [ -z "$others" ] ||
    fail "/usr/$core exports more than the libretro entry points ($others), or not them"
  info=$root/share/libretro/info/$(basename "$core" .so).info
  [ -f "$info" ] || continue
  for line in 'supports_no_game = "true"' "display_version = \"$version\"" 'license = "MIT"' \
    "corename = \"$(basename "$core" _libretro.so)\""; do
    grep -qxF "$line" "$info" || fail "${info#"$unpacked"} lacks the line: $line"
  done
done
for icon in "$root"/share/icons/hicolor/scalable/apps/*.svg; do
  [ -e "$icon" ] || continue
  [[ $(file -b "$icon") == "SVG Scalable Vector Graphics image"* ]] || fail "${icon#"$unpacked"} is not an SVG image"
done
for icon in "$root"/share/icons/hicolor/*/apps/*.png; do
  [ -e "$icon" ] || continue
  size=$(basename "$(dirname "$(dirname "$icon")")")  # 48x48
  [[ $(file -b "$icon") == "PNG image data, ${size/x/ x },"* ]] || fail "${icon#"$unpacked"} is not a ${size} PNG"
done

bumpshot=$root/bin/bumpshot
help=$("${run[@]}" "$bumpshot" --help) || fail "bumpshot --help exits with $?"
[[ $help == "usage: bumpshot PROGRAM FRAME OUTPUT"* ]] || fail "bumpshot --help does not print the usage"
[ "$("${run[@]}" "$bumpshot" --version)" = "bumpshot $version" ] || fail "bumpshot --version does not print $version"

# The packaged bumpshot, built with the distribution's flags, must draw what the tested one draws.
frames=$unpacked/frames
mkdir -p "$frames"
frame_cases=("bumpxy 0 pgm" "bumpdiag 3 png" "bumpsoft 70 pgm" "bumpsoft 0-2 gif")
# Lossless WebP is the same bytes where the same libwebp encodes it; another architecture's may
# choose other encodings of the same pixels, so there it only has to be written.
[ -z "${run[*]}" ] && frame_cases+=("bumpsoft 0-2 webp")
for frame_case in "${frame_cases[@]}"; do
  read -r program frame format <<<"$frame_case"
  name=$program-$frame.$format
  if ! "${run[@]}" "$bumpshot" "$program" "$frame" "$frames/$name"; then
    fail "the packaged bumpshot cannot render $program $frame as .$format"
  elif ! "$reference_bumpshot" "$program" "$frame" "$frames/reference-$name"; then
    fail "the reference bumpshot cannot render $program $frame as .$format"
  elif ! cmp -s "$frames/$name" "$frames/reference-$name"; then
    fail "the packaged bumpshot draws $program $frame differently from the tested one"
  fi
done
# The encoder plugin from the unpacked tree, found from the packaged bumpshot's own folder.
for video_case in "0-2 webp RIFF" "0-2 mp4 ftyp" "0-2 webm $(printf '\x1a\x45\xdf\xa3')"; do
  read -r frame format magic <<<"$video_case"
  name=$frames/packaged-$frame.$format
  if ! "${run[@]}" "$bumpshot" --size 160x120 bumpsoft "$frame" "$name"; then
    fail "the packaged bumpshot cannot write .$format (its encoder plugin)"
  elif ! head -c 12 "$name" | LC_ALL=C grep -qaF "$magic"; then
    fail "the packaged bumpshot's .$format does not start as one"
  fi
done
pgm=$frames/bumpxy-0.pgm
cmp -s <(head -c 15 "$pgm" 2>/dev/null) <(printf 'P5\n320 200\n255\n') && [ "$(stat -c %s "$pgm")" -eq 64015 ] ||
  fail "bumpxy frame 0 is not a 320x200 grey map"

for entry in "$root"/share/applications/*.desktop; do
  [ -e "$entry" ] || continue
  name=$(basename "$entry" .desktop)
  desktop-file-validate "$entry" || fail "${entry#"$unpacked"} does not validate"
  grep -qx "Exec=$name" "$entry" && [ -x "$root/bin/$name" ] || fail "$name.desktop does not start /usr/bin/$name"
  grep -qx "Icon=$name" "$entry" || fail "$name.desktop does not name the $name icon"
done

# The screensaver themes MATE's and Xfce's screensavers list run the hacks where xscreensaver has them.
for theme in "$root"/share/applications/screensavers/*.desktop; do
  [ -e "$theme" ] || continue
  name=$(basename "$theme" .desktop)
  # Hints only: "Screensaver" is no main menu category, on purpose.
  report=$(desktop-file-validate "$theme" 2>&1) && ! grep -v ': hint: ' <<<"$report" | grep -q . ||
    fail "${theme#"$unpacked"} does not validate: $report"
  grep -qx "Exec=/usr/libexec/xscreensaver/$name -root" "$theme" && grep -qx "Categories=Screensaver;" "$theme" ||
    fail "${theme#"$unpacked"} does not run /usr/libexec/xscreensaver/$name as a screensaver"
done

# What software centres read: valid AppStream, naming each program's menu entry as a launchable.
metainfo=("$root"/share/metainfo/*.metainfo.xml)
if [ ${#programs[@]} -gt 0 ]; then
  if [ ! -f "${metainfo[0]}" ]; then
    fail "the package lacks /usr/share/metainfo/*.metainfo.xml"
  else
    appstreamcli validate --no-net "${metainfo[0]}" >/dev/null || fail "$(appstreamcli validate --no-net "${metainfo[0]}")"
    for program in "${programs[@]}"; do
      grep -q "<launchable type=\"desktop-id\">$program.desktop</launchable>" "${metainfo[0]}" ||
        fail "the metainfo does not name $program.desktop as a launchable"
    done
    grep -q "<release version=\"$version\"" "${metainfo[0]}" || fail "the metainfo has no release $version"
  fi
fi

# Pages are read as man reads them once installed: links resolve inside the manual tree.
for page in "$root"/share/man/man*/*.gz; do
  [ -e "$page" ] || continue
  relative=${page#"$root/share/man/"}
  heading=$(basename "$page" .gz)
  [[ $heading == *.6 ]] && heading=bumpxy.6
  heading=$(tr '[:lower:]' '[:upper:]' <<<"${heading%.*}")"(${heading##*.})"
  warnings=$(cd "$root/share/man" && MANWIDTH=80 man --warnings -l "$relative" 2>&1 >/dev/null)
  text=$(cd "$root/share/man" && MANWIDTH=80 man -l "$relative" 2>/dev/null)
  [ -z "$warnings" ] || fail "man reports for $relative: $warnings"
  [[ $text == "$heading"* ]] || fail "$relative does not read as the $heading page"
done

deb=$(basename "$package")
if [ ${#failures[@]} -eq 0 ]; then
  echo "package test: PASS $deb (lintian: $lintian_errors errors, $lintian_warnings warnings; ${#expected[@]} files, ${#frame_cases[@]} frames compared)"
else
  echo "package test: FAIL $deb (${#failures[@]} problem(s); lintian: $lintian_errors errors, $lintian_warnings warnings)"
  exit 1
fi
