#!/usr/bin/env bash
# Copies the source tree as it would be committed (tracked and new files, changes included,
# ignored ones such as build trees left out) into DEST, a folder made here: a clean checkout for
# the package tests, wherever they want one. Outside git, everything but the build trees. With
# --commit the copy is a git repository of its own whose one commit holds it all, for the tests
# of what is made from a commit.
# usage: copy_source.sh [--commit] SOURCE-DIR DEST
set -euo pipefail
commit=
if [ "${1:-}" = --commit ]; then commit=yes; shift; fi
source_dir=$1
dest=$2
mkdir -p "$dest"
if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" = "$(realpath "$source_dir")" ]; then
  # a file deleted but not yet committed is listed and left out
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && xargs -0 -r sh -c 'for f; do [ -e "$f" ] || [ -L "$f" ] && printf "%s\0" "$f"; done' _) |
    tar -C "$source_dir" --null --files-from=- -c | tar -C "$dest" -x
else
  tar -C "$source_dir" --exclude='./build*' -c . | tar -C "$dest" -x
fi
if [ -n "$commit" ]; then
  git -C "$dest" init --quiet
  git -C "$dest" add --all
  git -C "$dest" -c user.name=bumpfx -c user.email=bumpfx@bumpfx.invalid commit --quiet -m "the tree under test"
fi
