#!/usr/bin/env python3
"""Packs square PNG pictures into one Windows .ico whose every entry is a PNG (as Windows Vista and
later read them at any size): a fraction of the uncompressed bitmaps other packers store. Each
picture is stored as 8-bit RGBA, the form Windows expects of a PNG icon entry; an RGB one gets an
opaque alpha channel. Same pictures, same bytes.

usage: pack_icon.py OUT.ico PICTURE.png...
"""

import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data):
    position = len(SIGNATURE)
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        yield kind, data[position + 8:position + 8 + length]
        position += 12 + length


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def unfiltered_rows(raw, width, height, bpp):
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = row[x - bpp] if x >= bpp else 0
            up, corner = previous[x], previous[x - bpp] if x >= bpp else 0
            row[x] = (row[x] + (0, left, up, (left + up) // 2, paeth(left, up, corner))[kind]) & 0xFF
        rows.append(row)
        previous = row
    return rows


def filtered(rows, bpp):
    """Each row with the filter whose output sums smallest (as signed bytes), the usual choice."""
    out, previous = bytearray(), bytearray(len(rows[0]))
    for row in rows:
        candidates = []
        for kind in range(5):
            line = bytearray([kind])
            for x, value in enumerate(row):
                left = row[x - bpp] if x >= bpp else 0
                up, corner = previous[x], previous[x - bpp] if x >= bpp else 0
                line.append((value - (0, left, up, (left + up) // 2, paeth(left, up, corner))[kind]) & 0xFF)
            candidates.append((sum(v if v < 128 else 256 - v for v in line[1:]), kind, line))
        out += min(candidates)[2]
        previous = row
    return bytes(out)


def as_rgba(data):
    """The PNG `data` as an 8-bit RGBA PNG with only the chunks a picture needs."""
    if not data.startswith(SIGNATURE):
        raise ValueError("not a PNG file")
    parts = list(chunks(data))
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", parts[0][1])
    if width != height or width > 256:
        raise ValueError(f"{width}x{height}: an icon entry is square, 256 pixels at most")
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("only 8-bit RGB or RGBA pictures, not interlaced")
    if colour == 6:
        return data
    raw = zlib.decompress(b"".join(body for kind, body in parts if kind == b"IDAT"))
    rows = [bytearray(b"".join(bytes(row[x:x + 3]) + b"\xff" for x in range(0, len(row), 3)))
            for row in unfiltered_rows(raw, width, height, 3)]
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(filtered(rows, 4), 9)) +
            chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    entries = []
    for path in sys.argv[2:]:
        with open(path, "rb") as picture:
            try:
                entries.append(as_rgba(picture.read()))
            except ValueError as error:
                print(f"pack_icon.py: {path}: {error}", file=sys.stderr)
                return 1
    # The directory: 256 is written as 0; 32 bits a pixel, as the PNG entries are.
    offset = 6 + 16 * len(entries)
    directory = struct.pack("<HHH", 0, 1, len(entries))
    for entry in entries:
        size = struct.unpack(">I", entry[16:20])[0] % 256
        directory += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(entry), offset)
        offset += len(entry)
    with open(sys.argv[1], "wb") as icon:
        icon.write(directory + b"".join(entries))
    return 0


if __name__ == "__main__":
    sys.exit(main())
