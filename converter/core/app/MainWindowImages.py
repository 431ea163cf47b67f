#!/usr/bin/env python3
"""Writes the placeholder pictures of the main window's resources: the
program icon (appl.ico, 32 x 32, 4 bits per pixel: a dark frame around a
blue field with a white band) and the About box's splash bitmap
(splash.bmp, 240 x 120, 24 bits per pixel: a blue-to-grey gradient with a
darker frame).

    MainWindowImages.py <output folder>
"""
import os
import struct
import sys


def write_icon(path):
    size = 32
    palette = [(0, 0, 0), (0x20, 0x40, 0x80), (0x30, 0x70, 0xC0), (0xFF, 0xFF, 0xFF)] + [(0, 0, 0)] * 12

    def colour(x, y):
        if x in (0, size - 1) or y in (0, size - 1):
            return 1
        if 13 <= y <= 18:
            return 3
        return 2

    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(0, size, 2):
            row.append(colour(x, y) << 4 | colour(x + 1, y))
        rows.append(bytes(row))
    xor = b"".join(rows)
    mask = bytes(size * 4)  # everything opaque
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    colours = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in palette)
    image = header + colours + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 22)
    with open(path, "wb") as f:
        f.write(directory + image)


def write_splash(path):
    width, height = 240, 120
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            if x < 2 or y < 2 or x >= width - 2 or y >= height - 2:
                r, g, b = 0x20, 0x30, 0x50
            else:
                t = x / (width - 1)
                r = int(0x30 + (0xC0 - 0x30) * t)
                g = int(0x60 + (0xC0 - 0x60) * t)
                b = int(0xB0 + (0xC0 - 0xB0) * t)
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        pixels += row
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_icon(os.path.join(out, "appl.ico"))
    write_splash(os.path.join(out, "splash.bmp"))


if __name__ == "__main__":
    main()
