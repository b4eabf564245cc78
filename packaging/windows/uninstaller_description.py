#!/usr/bin/env python3
"""Gives the uninstaller a version description of its own. makensis builds the uninstaller from
the installer's program, version information and all, and runs this on it (!uninstfinalize)
before storing it: the FileDescription value is replaced in place (the new text no longer than the
old, the rest NUL), and the integrity checksum the uninstaller verifies as it starts is made anew.

usage: uninstaller_description.py UNINSTALLER OLD-DESCRIPTION NEW-DESCRIPTION
"""

import struct
import sys
import zlib

# The checksum covers the file after its first 512 bytes (the headers a signing tool may change)
# up to the checksum itself, the file's last 4 bytes.
CHECKSUM_SKIPS = 512


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    path, old, new = sys.argv[1:]
    if len(new) > len(old):
        print(f"uninstaller_description.py: {new!r} is longer than {old!r}", file=sys.stderr)
        return 2
    with open(path, "rb") as file:
        data = bytearray(file.read())
    # A version String: its key, NUL, padding to 4 bytes, then the value; found by key and value.
    key = "FileDescription\0".encode("utf-16-le")
    value = (old + "\0").encode("utf-16-le")
    at = data.find(key)
    if at < 0:
        print(f"uninstaller_description.py: {path} has no FileDescription", file=sys.stderr)
        return 1
    start = at + len(key)
    start += -start % 4
    if data[start:start + len(value)] != value or data.find(key, at + 1) >= 0:
        print(f"uninstaller_description.py: {path}'s FileDescription is not {old!r}", file=sys.stderr)
        return 1
    data[start:start + len(value)] = new.encode("utf-16-le").ljust(len(value), b"\0")
    data[-4:] = struct.pack("<I", zlib.crc32(bytes(data[CHECKSUM_SKIPS:-4])))
    with open(path, "wb") as file:
        file.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
