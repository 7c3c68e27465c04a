#!/usr/bin/env python3
"""Writes the program's icon (tarnwick.ico): 16, 32 and 48 pixel images of
a white aircraft seen from above on a blue disc. Usage: make_icon.py OUT"""
import math
import struct
import sys


def pixel(x, y, size):
    """The BGRA colour of the pixel at (x, y) of an image of the size."""
    u = (x + 0.5) / size * 2 - 1  # -1..1, left to right
    v = (y + 0.5) / size * 2 - 1  # -1..1, top to bottom
    if math.hypot(u, v) > 0.96:
        return (0, 0, 0, 0)
    fuselage = abs(u) < 0.09 and -0.75 < v < 0.75
    wings = abs(v + 0.05 - abs(u) * 0.35) < 0.11 and abs(u) < 0.7
    tail = abs(v - 0.62 - abs(u) * 0.15) < 0.07 and abs(u) < 0.3
    if fuselage or wings or tail:
        return (255, 255, 255, 255)
    return (176, 96, 24, 255)


def image(size):
    """One icon image: a BITMAPINFOHEADER, bottom-up BGRA rows, the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, size * size * 4, 0, 0, 0, 0)
    rows = b"".join(bytes(c for x in range(size) for c in pixel(x, y, size)) for y in reversed(range(size)))
    mask_row = ((size + 31) // 32) * 4
    return header + rows + bytes(mask_row * size)


def main():
    sizes = (16, 32, 48)
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
