#!/usr/bin/env python3
"""Writes the cursors of the image view's tools as 32 x 32 monochrome cursor
files: a magnifier with a plus (ZOOM_IN) and with a minus (ZOOM_OUT), a
hand (HAND), and the marquee's four double arrows (MAQ_L2R, MAQ_T2B,
MAQ_TL2BR, MAQ_BL2TR).  Each shape is black with a white outline on a
transparent ground.

    ImageCursors.py <output folder>
"""
import os
import struct
import sys

SIZE = 32


def disc(cx, cy, r):
    return {(x, y) for x in range(SIZE) for y in range(SIZE) if (x - cx) ** 2 + (y - cy) ** 2 <= r * r}


def line(a, b, width=1):
    (x0, y0), (x1, y1) = a, b
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    points = set()
    for i in range(steps + 1):
        x = round(x0 + (x1 - x0) * i / steps)
        y = round(y0 + (y1 - y0) * i / steps)
        for dx in range(width):
            for dy in range(width):
                points.add((x + dx - width // 2, y + dy - width // 2))
    return points


def magnifier(plus):
    ring = disc(12, 12, 9) - disc(12, 12, 7)
    shape = ring | line((18, 18), (28, 28), 3) | line((8, 12), (16, 12))
    if plus:
        shape |= line((12, 8), (12, 16))
    return shape, (12, 12)


def hand():
    shape = {(x, y) for x in range(9, 24) for y in range(15, 28)}
    for left, top in ((9, 8), (13, 4), (17, 5), (21, 8)):
        shape |= {(x, y) for x in range(left, left + 3) for y in range(top, 16)}
    shape |= line((6, 14), (10, 20), 3)
    return shape, (15, 15)


def double_arrow(a, b):
    (x0, y0), (x1, y1) = a, b
    shape = line(a, b)
    dx = (x1 > x0) - (x1 < x0)
    dy = (y1 > y0) - (y1 < y0)
    for (ex, ey), sx, sy in (((x0, y0), dx, dy), ((x1, y1), -dx, -dy)):
        # Two barbs of 5 pixels, at right angles to each other.
        for bx, by in ((sx - sy, sy + sx), (sx + sy, sy - sx)):
            nx = (bx > 0) - (bx < 0)
            ny = (by > 0) - (by < 0)
            shape |= line((ex, ey), (ex + 5 * nx, ey + 5 * ny))
    return shape, (16, 16)


SHAPES = {
    "zoom_in": magnifier(True),
    "zoom_out": magnifier(False),
    "hand": hand(),
    "maq_l2r": double_arrow((4, 16), (28, 16)),
    "maq_t2b": double_arrow((16, 4), (16, 28)),
    "maq_tl2br": double_arrow((7, 7), (25, 25)),
    "maq_bl2tr": double_arrow((7, 25), (25, 7)),
}


def cursor_file(shape, hotspot):
    black = {(x, y) for x, y in shape if 0 <= x < SIZE and 0 <= y < SIZE}
    outline = {(x + dx, y + dy) for x, y in black for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
    white = {(x, y) for x, y in outline if 0 <= x < SIZE and 0 <= y < SIZE} - black
    xor_rows, and_rows = [], []
    for y in reversed(range(SIZE)):  # bottom-up
        xor_bits = and_bits = 0
        for x in range(SIZE):
            xor_bits = (xor_bits << 1) | ((x, y) in white)
            and_bits = (and_bits << 1) | ((x, y) not in black and (x, y) not in white)
        xor_rows.append(xor_bits.to_bytes(4, "big"))
        and_rows.append(and_bits.to_bytes(4, "big"))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = b"\x00\x00\x00\x00\xff\xff\xff\x00"
    image = header + palette + b"".join(xor_rows) + b"".join(and_rows)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, hotspot[0], hotspot[1], len(image), 6 + 16)
    return struct.pack("<HHH", 0, 2, 1) + entry + image


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (shape, hotspot) in SHAPES.items():
        data = cursor_file(shape, hotspot)
        path = os.path.join(out, name + ".cur")
        # Unchanged files keep their time, so the resources are not rebuilt.
        if os.path.exists(path):
            with open(path, "rb") as f:
                if f.read() == data:
                    continue
        with open(path, "wb") as f:
            f.write(data)


main()
