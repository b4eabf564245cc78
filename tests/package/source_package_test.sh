#!/usr/bin/env bash
# The Debian source package (debian/) as a distribution builds it: `dpkg-buildpackage -us -uc` in a
# clean copy of the tree; lintian on the source and binary packages with no error and no warning;
# the package holds the same files as the one the package test made with CPack in the source tree
# (build-package/; one set of install rules feeds both), with the same fields, and passes the same
# checks; then its autopkgtests with autopkgtest's chroot runner in a throwaway root: this machine's
# own tree under an overlay whose changes stay in memory, seen only in a mount namespace of its
# own, so the package is installed nowhere else and goes with the namespace (needs root, for the
# mounts and chroot). The tests' dependencies are this machine's (./dev test installs them): the
# namespace has no network, and its X servers' sockets are its own. Skips (77) without the tools.
# usage: source_package_test.sh SOURCE-DIR REFERENCE-BUMPSHOT PROGRAM...
#   PROGRAM: the desktop programs the package must carry
set -uo pipefail
source_dir=$(realpath "$1")
reference_bumpshot=$(realpath "$2")
shift 2
programs=("$@")
for tool in dpkg-buildpackage dh lintian cpack autopkgtest git; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (./dev test installs it)"
    exit 77
  fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=()
fail() { failures+=("$1"); echo "FAIL: $1"; }

tree=$scratch/bumpfx
"$source_dir/tests/package/copy_source.sh" "$source_dir" "$tree" || exit 1
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$("$source_dir/packaging/source_date_epoch.sh")
if ! (cd "$tree" && dpkg-buildpackage -us -uc >"$scratch/dpkg-buildpackage.log" 2>&1); then
  tail -n 30 "$scratch/dpkg-buildpackage.log"
  echo "FAIL: dpkg-buildpackage -us -uc does not build the package"
  exit 1
fi
changes=$(echo "$scratch"/bumpfx_*.changes)
package=$(echo "$scratch"/bumpfx_*_"$(dpkg --print-architecture)".deb)

source "$source_dir/tests/package/lintian_check.sh"
run_lintian "$changes" || fail "lintian reports $lintian_errors error(s) and $lintian_warnings warning(s)"

# What a package installs: each path with its type and mode, a link's target, a file's checksum.
# Programs are left to the frames below: the two routes strip them with different options.
contents() {
  local unpacked
  unpacked=$(mktemp -d -p "$scratch")
  dpkg-deb -x "$1" "$unpacked" && (
    cd "$unpacked" && find . -mindepth 1 -printf '%y %m %p -> %l\n' | sort | while read -r type mode path rest; do
      if [ "$type" = f ] && ! [[ $(file -b "$path") == ELF* ]]; then
        rest="$(md5sum <"$path" | cut -c1-32)"
      fi
      echo "$type $mode $path $rest"
    done
  )
}
cpack_package=$(echo "$source_dir"/build-package/bumpfx_*_"$(dpkg --print-architecture)".deb)
if [ -f "$cpack_package" ]; then
  contents "$cpack_package" >"$scratch/cpack-contents"
  contents "$package" >"$scratch/contents"
  grep -q '^f 755 ./usr/bin/bumpshot ' "$scratch/contents" || fail "the source package does not install /usr/bin/bumpshot"
  differences=$(diff "$scratch/cpack-contents" "$scratch/contents")
  [ -z "$differences" ] || fail "the source package's files differ from the CPack package's (<: CPack):
$differences"
  # Depends as a set: CPack puts the fixed names before shlibdeps' and dh after them.
  field_value() { if [ "$2" = Depends ]; then dpkg-deb -f "$1" "$2" | sed 's/, /\n/g' | sort; else dpkg-deb -f "$1" "$2"; fi; }
  for field in Version Section Priority Maintainer Depends Suggests Description; do
    [ "$(field_value "$cpack_package" "$field")" = "$(field_value "$package" "$field")" ] ||
      fail "the source package's $field differs from the CPack package's"
  done
else
  fail "no CPack package in $source_dir/build-package/ to compare with: the package test builds it"
fi
# Its programs draw as the tested ones do, and it carries what check_package.sh asks of a package.
"$source_dir/tests/package/check_package.sh" "$package" "$reference_bumpshot" "${programs[@]}" >"$scratch/check.log" 2>&1 ||
  { cat "$scratch/check.log"; fail "the source package's .deb does not pass the package check"; }

autopkgtest_result="not run"
if [ "$(id -u)" -ne 0 ]; then
  autopkgtest_result="not run: its throwaway root needs root (an overlay mount and chroot)"
else
  # The upper layer on a tmpfs of its own (an overlay refuses one inside its lower layer); /proc,
  # /dev and /sys as the machine's; whatever the tests left running ends with the namespace.
  mkdir -p "$scratch/layers" "$scratch/root"
  unshare --mount --net --propagation private bash -c '
    set -e
    layers=$1 root=$2
    shift 2
    mount -t tmpfs tmpfs "$layers"
    mkdir "$layers/upper" "$layers/work"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$layers/upper,workdir=$layers/work" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind /sys "$root/sys"
    mount -t tmpfs tmpfs "$root/tmp"
    status=0
    "$@" -- chroot "$root" || status=$?
    for process in /proc/[0-9]*; do
      [ "$(readlink "$process/root")" != "$root" ] || kill -9 "${process#/proc/}" 2>/dev/null || true
    done
    exit $status' _ "$scratch/layers" "$scratch/root" autopkgtest "$package" "$tree/" >"$scratch/autopkgtest.log" 2>&1
  autopkgtest_status=$?
  sed -n '/@@@@ summary/,$p' "$scratch/autopkgtest.log" | grep -E '^[a-z-]+ +(PASS|FAIL|SKIP)'
  if [ $autopkgtest_status -eq 0 ]; then
    autopkgtest_result="passed"
  else
    grep -E '^(ok|FAIL):' "$scratch/autopkgtest.log"
    tail -n 30 "$scratch/autopkgtest.log"
    fail "the autopkgtests fail (autopkgtest exit code $autopkgtest_status)"
    autopkgtest_result="failed"
  fi
fi

deb=$(basename "$package")
summary="lintian: $lintian_errors errors, $lintian_warnings warnings; autopkgtest $autopkgtest_result"
if [ ${#failures[@]} -eq 0 ]; then
  echo "source package: PASS $deb ($summary)"
else
  echo "source package: FAIL $deb (${#failures[@]} problem(s); $summary)"
  exit 1
fi
