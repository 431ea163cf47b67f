#!/usr/bin/env python3
"""Writes the sample program's resource files: an icon, a cursor, a bitmap
and a 256-colour palette, from their file formats."""
import struct
import sys

out = sys.argv[1]


def dib(width, height, pixel):
    """A 32-bit DIB (header, pixels, AND mask) of an icon or cursor image, twice as high."""
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(pixel(x, y) for y in range(height) for x in range(width))
    mask = b'\x00' * (((width + 31) // 32) * 4 * height)
    return header + pixels + mask


def icon_file(kind, hotspot):
    image = dib(16, 16, lambda x, y: bytes((x * 16, y * 16, 128, 255)))
    entry = struct.pack('<BBBBHHII', 16, 16, 0, 0, hotspot[0] if kind == 2 else 1,
                        hotspot[1] if kind == 2 else 32, len(image), 6 + 16)
    return struct.pack('<HHH', 0, kind, 1) + entry + image


def bitmap_file():
    width, height = 8, 8
    row = b''.join(bytes((x * 32, 255 - x * 32, 64)) for x in range(width))
    pixels = row * height
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


with open(f'{out}/sample.ico', 'wb') as f:
    f.write(icon_file(1, None))
with open(f'{out}/sample.cur', 'wb') as f:
    f.write(icon_file(2, (3, 4)))
with open(f'{out}/sample.bmp', 'wb') as f:
    f.write(bitmap_file())
with open(f'{out}/palette.bin', 'wb') as f:
    f.write(bytes(v for i in range(256) for v in (i, 255 - i, (i * 7) & 255)))
