#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a large RGB PNG row by row (nothing of its size is held): smooth gradients with a
pattern of hard edges and grain, so that it compresses and resamples like a scan or panorama.

    bench/make_gigapixel.py OUT.png [WIDTH HEIGHT]     (default 40000 x 25000, 1 gigapixel)
"""
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def main():
    out = sys.argv[1]
    width = int(sys.argv[2]) if len(sys.argv) > 2 else 40000
    height = int(sys.argv[3]) if len(sys.argv) > 3 else 25000
    # A few hundred distinct rows, each a gradient with stripes, cycled with a slow drift.
    base = []
    for k in range(256):
        row = bytearray(width * 3)
        for x in range(0, width, 1):
            v = (x * 255) // max(width - 1, 1)
            stripe = 60 if (x // 97 + k // 32) % 5 == 0 else 0
            row[3 * x] = (v + stripe) & 0xFF
            row[3 * x + 1] = (k + (x >> 6)) & 0xFF
            row[3 * x + 2] = (255 - v + ((x * 7919) & 15)) & 0xFF
        base.append(bytes(row))
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        z = zlib.compressobj(1)
        pending = bytearray()
        for y in range(height):
            pending += b"\x00" + base[(y * 5 + y // 300) % 256]
            if len(pending) >= 1 << 22:
                f.write(chunk(b"IDAT", z.compress(bytes(pending))))
                pending.clear()
        f.write(chunk(b"IDAT", z.compress(bytes(pending)) + z.flush()))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
