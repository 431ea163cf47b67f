#!/usr/bin/env python3
"""Writes a small raster font in the version 2 FNT format: face "QvrRaster",
8 x 12 pixels, characters 32 to 126 in a fixed pitch.  Every printable glyph
is an outlined box with one column set per character code bit, so that a text
rendered in it shows whole, un-smoothed pixels; the space is blank.

    raster_font.py <output file>
"""
import struct
import sys

from generated_files import write_if_changed

FACE = b"QvrRaster\0"
WIDTH, HEIGHT, ASCENT = 8, 12, 10
FIRST, LAST = 32, 126
HEADER_SIZE = 118  # the version 2 header


def glyph(code):
    """Rows of one glyph, one byte a row (bit 7 the leftmost pixel)."""
    if code == 32:
        return [0] * HEIGHT
    rows = [0] * HEIGHT
    for y in range(1, ASCENT):
        rows[y] = 0x81 if y not in (1, ASCENT - 1) else 0xFF
    rows[ASCENT // 2] |= (code & 0x3F) << 1
    return rows


def main():
    count = LAST - FIRST + 1
    table_size = (count + 1) * 4  # width and offset of each, and a sentinel
    bits_offset = HEADER_SIZE + table_size
    face_offset = bits_offset + (count + 1) * HEIGHT
    size = face_offset + len(FACE)
    header = struct.pack(
        "<HL60sHHHHHHHBBBHBHHBHHBBBBHLLLLB",
        0x0200, size, b"test data".ljust(60, b"\0"),
        0,            # raster
        9, 96, 96,    # points, vertical and horizontal resolution
        ASCENT, 0, 0, # ascent, internal and external leading
        0, 0, 0,      # italic, underline, strike-out
        400, 0,       # weight, ANSI character set
        WIDTH, HEIGHT,
        0x30,         # modern, fixed pitch
        WIDTH, WIDTH, # average and largest width
        FIRST, LAST, 0, 0,  # default character (relative) and break character
        1,            # bytes a row of one 8-pixel column
        0, face_offset, 0, bits_offset, 0)
    assert len(header) == HEADER_SIZE
    table = b""
    bitmaps = b""
    for i in range(count + 1):  # the last one is the sentinel's blank
        table += struct.pack("<HH", WIDTH, bits_offset + i * HEIGHT)
        bitmaps += bytes(glyph(FIRST + i) if i < count else [0] * HEIGHT)
    write_if_changed(sys.argv[1], header + table + bitmaps + FACE)


if __name__ == "__main__":
    main()
