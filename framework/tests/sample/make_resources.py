#!/usr/bin/env python3
"""Writes the sample program's resource files: icons, a cursor, bitmaps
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


def masked_icon_file(size, transparent):
    """A 24-bit icon: pixel (x, y) has red 8x, green 8y, blue 0x40 where
    transparent(x, y) is false; transparent pixels are black with mask bit 1."""
    rows = []
    mask_rows = []
    for y in reversed(range(size)):  # bottom-up
        rows.append(b''.join(b'\x00\x00\x00' if transparent(x, y) else bytes((0x40, 8 * y, 8 * x))
                             for x in range(size)))
        bits = 0
        for x in range(size):
            bits = (bits << 1) | (1 if transparent(x, y) else 0)
        mask_rows.append(bits.to_bytes(size // 8, 'big').ljust(((size + 31) // 32) * 4, b'\x00'))
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 24, 0, 0, 0, 0, 0, 0)
    image = header + b''.join(rows) + b''.join(mask_rows)
    entry = struct.pack('<BBBBHHII', size, size, 0, 0, 1, 24, len(image), 6 + 16)
    return struct.pack('<HHH', 0, 1, 1) + entry + image


def bitmap_file(width, height, pixel):
    """A bottom-up 24-bit bitmap file; pixel(x, y) gives (red, green, blue)."""
    stride = (width * 3 + 3) // 4 * 4
    pixels = b''.join(b''.join(bytes(reversed(pixel(x, y))) for x in range(width)).ljust(stride, b'\x00')
                      for y in reversed(range(height)))
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


with open(f'{out}/sample.ico', 'wb') as f:
    f.write(icon_file(1, None))
with open(f'{out}/sample.cur', 'wb') as f:
    f.write(icon_file(2, (3, 4)))
with open(f'{out}/sample.bmp', 'wb') as f:
    f.write(bitmap_file(8, 8, lambda x, y: (64, 255 - x * 32, x * 32)))
# 100 x 40, every pixel its own: red 2x, green 6y, blue (x + y) mod 256.
with open(f'{out}/wide.bmp', 'wb') as f:
    f.write(bitmap_file(100, 40, lambda x, y: (2 * x, 6 * y, (x + y) & 255)))
# 32 x 32, opaque but for the band x >= 24.
with open(f'{out}/band.ico', 'wb') as f:
    f.write(masked_icon_file(32, lambda x, y: x >= 24))
# 32 x 32, transparent everywhere.
with open(f'{out}/clear.ico', 'wb') as f:
    f.write(masked_icon_file(32, lambda x, y: True))
with open(f'{out}/palette.bin', 'wb') as f:
    f.write(bytes(v for i in range(256) for v in (i, 255 - i, (i * 7) & 255)))
