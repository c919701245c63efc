#!/usr/bin/env python3
"""Writes a very large PNG that is small on disk, for measuring a full-size export's peak memory.

Usage: large_png.py OUT.png [WIDTH HEIGHT]   (20000 x 20000, 400 million pixels, unless given)

The picture is 1-bit grey: black and white stripes 4 pixels wide, shifted every 512 rows, so
that sharpening has edges to work on and deflate finds every row repeated. About 80 KB.

Then, for the peak:
  /usr/bin/time -v k58 --render OUT.png rendered.png      ("Maximum resident set size")
"""
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    if len(sys.argv) not in (2, 4):
        sys.exit(__doc__)
    out = sys.argv[1]
    width, height = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) == 4 else (20000, 20000)
    row_bytes = (width + 7) // 8
    # Two distinct rows, the stripes shifted by a byte; filter type 0 (none).
    rows = [b"\0" + bytes((0xF0 if (x + k) % 2 else 0x0F) for x in range(row_bytes)) for k in range(2)]
    deflate = zlib.compressobj(9)
    parts = []
    for y in range(height):
        parts.append(deflate.compress(rows[(y // 512) % 2]))
    parts.append(deflate.flush())
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)))
        f.write(chunk(b"IDAT", b"".join(parts)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
