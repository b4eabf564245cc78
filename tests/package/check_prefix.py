#!/usr/bin/env python3
"""Checks that an installed tree names only its own prefix: no file (manual pages and other .gz
files read uncompressed, programs and libraries as bytes) and no link names the prefix the build
was configured with, or one of the tree's own folders under any prefix but the tree's.

usage: check_prefix.py PREFIX CONFIGURED-PREFIX
Prints one line per problem; exit code 0 when there are none, 1 otherwise.
"""

import gzip
import os
import re
import sys


def installed_files(prefix):
    for folder, _, names in os.walk(prefix):
        for name in names:
            yield os.path.join(folder, name)


def own_folders(prefix):
    """The tree's folders two or more deep (lib/bumpfx, share/xscreensaver/config...), where a
    path naming another prefix would show."""
    folders = set()
    for path in installed_files(prefix):
        parts = os.path.relpath(os.path.dirname(path), prefix).split(os.sep)
        folders.update("/".join(parts[:depth]) for depth in range(2, len(parts) + 1))
    return sorted(folders, key=len, reverse=True)


def problems(prefix, configured):
    prefixes = {prefix.encode(), prefix.replace("-", "\\-").encode()}  # manual pages escape '-'
    folders = own_folders(prefix)
    # An absolute path ending in one of those folders: what stands before it must be the prefix.
    named = re.compile(rb"(/[^\x00-\x20\"'=:;,()<>]*?)/(" + b"|".join(re.escape(f.encode()) for f in folders) + rb")(?![\w.-])")
    # A configured prefix of one folder only (/usr) is part of too many other paths to look for.
    configured_marks = [] if configured.count("/") < 2 else [configured.rstrip("/").encode() + b"/"]
    for path in installed_files(prefix):
        name = os.path.relpath(path, prefix)
        if os.path.islink(path):
            data = os.readlink(path).encode()
            if os.path.isabs(data):
                yield f"{name} links to the absolute {data.decode()}"
        else:
            with open(path, "rb") as file:
                data = file.read()
            if path.endswith(".gz"):
                data = gzip.decompress(data)
        for mark in configured_marks:
            if mark in data:
                yield f"{name} names the configured prefix: ...{context(data, data.find(mark))}..."
        for match in named.finditer(data):
            if match.group(1) not in prefixes:
                yield f"{name} names {match.group(0).decode(errors='replace')}, not under {prefix}"


def context(data, at):
    return data[max(0, at - 30):at + 60].decode(errors="replace").replace("\n", "\\n")


def main():
    prefix, configured = os.path.realpath(sys.argv[1]), sys.argv[2]
    found = list(problems(prefix, configured))
    for problem in found:
        print("FAIL:", problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
