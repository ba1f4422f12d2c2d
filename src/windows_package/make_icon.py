#!/usr/bin/env python3
"""Writes the program's icon, 32 by 32 pixels with an alpha channel: a blue
rounded square holding a white link of two rings, drawn from a few shapes so
that no picture needs to be kept in the tree.

Usage: make_icon.py ICON
"""
import struct
import sys

SIZE = 32


def inside_rounded_square(x, y):
    corner = 6
    cx = min(max(x, corner), SIZE - 1 - corner)
    cy = min(max(y, corner), SIZE - 1 - corner)
    return (x - cx) ** 2 + (y - cy) ** 2 <= corner ** 2


def on_ring(x, y, cx, cy):
    distance = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    return 4.0 <= distance <= 6.5


def pixel(x, y):
    """The colour of a pixel as blue, green, red and alpha."""
    if not inside_rounded_square(x, y):
        return 0, 0, 0, 0
    if on_ring(x, y, 12.5, 15.5) or on_ring(x, y, 19.5, 15.5):
        return 255, 255, 255, 255
    return 176, 96, 32, 255


def icon():
    rows = [b"".join(struct.pack("BBBB", *pixel(x, y)) for x in range(SIZE)) for y in range(SIZE)]
    colours = b"".join(reversed(rows))  # the rows of a bitmap run from the bottom up
    mask = bytes(SIZE * 4)  # the alpha channel decides; the AND mask stays clear
    bitmap = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0, len(colours) + len(mask), 0, 0, 0, 0)
    image = bitmap + colours + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return header + entry + image


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(icon())
