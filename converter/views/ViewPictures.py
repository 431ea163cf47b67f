#!/usr/bin/env python3
"""Writes the pictures of the converter's views that no drawing gives: the
tone editor's grey wedges (bitmaps 156, 157), the histogram's scale strip
(163), the preview buttons' pictograms (166-170, three 23 x 23 rows each:
normal, pressed, disabled, in 16 colours), the gray picker's icon (149), the
list pointer icon (150, 11 x 6 monochrome) and the pointer cursors (171 hand,
172 gray picker, 173 gray picker holding a gray point); and a resource script
naming them.

    ViewPictures.py <output folder>
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testkit", "generators"))
from generated_files import write_if_changed  # noqa: E402


def bmp24(width, height, pixel):
    row_bytes = (width * 3 + 3) & ~3
    bits = bytearray()
    for y in reversed(range(height)):  # bottom-up rows of blue, green, red
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        bits += row + b"\0" * (row_bytes - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    return file_header(info, bytes(bits))


def file_header(info_and_palette, bits):
    offset = 14 + len(info_and_palette)
    return struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset) + info_and_palette + bits


# The 16 colours of the pictograms: the standard VGA palette.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, DARK, FACE, WHITE, BLUE = 0, 8, 7, 15, 4


def bmp4(width, height, index):
    row_bytes = ((width + 7) // 8 * 4 + 3) & ~3
    bits = bytearray()
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(0, width, 2):
            hi = index(x, y)
            lo = index(x + 1, y) if x + 1 < width else 0
            row.append((hi << 4) | lo)
        bits += row + b"\0" * (row_bytes - len(row))
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in VGA)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(bits), 2835, 2835, 16, 16)
    return file_header(info + palette, bytes(bits))


def line(a, b):
    (x0, y0), (x1, y1) = a, b
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    return {(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps)) for i in range(steps + 1)}


def ring(cx, cy, r):
    return {(x, y) for x in range(23) for y in range(23) if r * r - 2 * r <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r}


def magnifier(plus):
    shape = ring(9, 9, 5) | line((13, 13), (18, 18)) | line((14, 13), (19, 18)) | line((7, 9), (11, 9))
    if plus:
        shape |= line((9, 7), (9, 11))
    return shape


def hand():
    shape = {(x, y) for x in range(7, 16) for y in range(11, 19)}
    for left, top in ((7, 6), (10, 4), (13, 5)):
        shape |= {(x, y) for x in range(left, left + 2) for y in range(top, 12)}
    return shape | line((4, 10), (7, 14))


def rotate(right):
    page = {(x, y) for x in range(4, 11) for y in range(12, 20) if x in (4, 10) or y in (12, 19)}
    wide = {(x, y) for x in range(12, 21) for y in range(14, 20) if x in (12, 20) or y in (14, 19)}
    arrow = line((7, 9), (7, 5)) | line((7, 4), (15, 4)) | line((16, 5), (16, 10)) | line((14, 8), (16, 10)) | line((18, 8), (16, 10))
    shape = page | wide | arrow
    if not right:
        shape = {(22 - x, y) for x, y in shape}
    return shape


PICTOGRAMS = {166: magnifier(True), 167: hand(), 168: rotate(False), 169: rotate(True), 170: magnifier(False)}


def pictogram(shape):
    def index(x, y):
        state, y = divmod(y, 23)
        edge_light = x == 0 or y == 0
        edge_dark = x == 22 or y == 22
        if state == 1:  # pressed: the edges swap and the glyph moves down right
            edge_light, edge_dark = edge_dark, edge_light
            inside = (x - 1, y - 1) in shape
        else:
            inside = (x, y) in shape
        if edge_light:
            return WHITE
        if edge_dark:
            return DARK
        if inside:
            return DARK if state == 2 else BLACK
        return FACE
    return bmp4(23, 69, index)


def icon_image(width, height, colour_of):
    """One icon image: a 1-bit XOR map (colour_of answers 0, 1 or None for
    transparent) with its AND mask."""
    row_bytes = ((width + 31) // 32) * 4
    xor, mask = bytearray(), bytearray()
    for y in reversed(range(height)):
        xbits = mbits = 0
        for x in range(width):
            c = colour_of(x, y)
            xbits = (xbits << 1) | (1 if c == 1 else 0)
            mbits = (mbits << 1) | (1 if c is None else 0)
        pad = row_bytes * 8 - width
        xor += (xbits << pad).to_bytes(row_bytes, "big")
        mask += (mbits << pad).to_bytes(row_bytes, "big")
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = b"\x00\x00\x00\x00\xff\xff\xff\x00"
    return header + palette + bytes(xor) + bytes(mask)


def icon_file(width, height, colour_of, kind=1, hotspot=(0, 0)):
    image = icon_image(width, height, colour_of)
    if kind == 1:
        entry = struct.pack("<BBBBHHII", width, height, 2, 0, 1, 1, len(image), 6 + 16)
    else:
        entry = struct.pack("<BBBBHHII", width, height, 2, 0, hotspot[0], hotspot[1], len(image), 6 + 16)
    return struct.pack("<HHH", 0, kind, 1) + entry + image


RT_ICON = 3
RT_GROUP_ICON = 14


def icon_resources(ico, image_id):
    """An icon file of one image as the two resources a program carries: the
    image itself and the group directory naming it by `image_id`."""
    reserved, kind, count = struct.unpack_from("<HHH", ico, 0)
    assert kind == 1 and count == 1
    entry = ico[6:6 + 16]
    size, offset = struct.unpack_from("<II", entry, 8)
    group = struct.pack("<HHH", 0, 1, 1) + entry[:12] + struct.pack("<H", image_id)
    return ico[offset:offset + size], group


def outlined(shape, size):
    black = {(x, y) for x, y in shape if 0 <= x < size and 0 <= y < size}
    near = {(x + dx, y + dy) for x, y in black for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
    white = {p for p in near if 0 <= p[0] < size and 0 <= p[1] < size} - black

    def colour_of(x, y):
        if (x, y) in black:
            return 0
        if (x, y) in white:
            return 1
        return None
    return colour_of


def picker(size, scale, with_point):
    """A pipette from the lower left up to the right; with a gray point, a
    small square at its tip."""
    s = scale
    shape = set()
    for i in range(int(9 * s)):
        shape |= {(1 + i, size - 2 - i), (2 + i, size - 2 - i)}
    shape |= {(x, y) for x in range(int(9 * s), int(13 * s)) for y in range(size - int(13 * s), size - int(9 * s))}
    if with_point:
        shape |= {(x, y) for x in range(0, int(4 * s)) for y in range(size - int(4 * s), size)}
    return shape


def hand_cursor():
    shape = {(x, y) for x in range(9, 24) for y in range(15, 28)}
    for left, top in ((9, 8), (13, 4), (17, 5), (21, 8)):
        shape |= {(x, y) for x in range(left, left + 3) for y in range(top, 16)}
    return shape | line((6, 14), (10, 20))


def pointer():
    # A small black triangle pointing right, 11 x 6.
    def colour_of(x, y):
        return 0 if x <= 2 * min(y, 5 - y) + 5 and x >= 0 else None
    return colour_of


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        "bitmap156.bmp": bmp24(11, 155, lambda x, y: (255 - y * 255 // 154,) * 3),
        "bitmap157.bmp": bmp24(155, 11, lambda x, y: (x * 255 // 154,) * 3),
        "bitmap163.bmp": bmp24(164, 13, lambda x, y: (0, 0, 0) if (x % 41 == 0 or x == 163) and y < 6
                               or (x % 8 == 0 and y < 3) else (255, 255, 255)),
        "icon149.ico": icon_file(16, 16, outlined(picker(16, 1.0, False), 16)),
        "icon150.ico": icon_file(11, 6, pointer()),
        "cursor171.cur": icon_file(32, 32, outlined(hand_cursor(), 32), 2, (15, 15)),
        "cursor172.cur": icon_file(32, 32, outlined(picker(32, 2.0, False), 32), 2, (1, 30)),
        "cursor173.cur": icon_file(32, 32, outlined(picker(32, 2.0, True), 32), 2, (1, 30)),
    }
    for rid, shape in PICTOGRAMS.items():
        files["bitmap%d.bmp" % rid] = pictogram(shape)
    lines = ["// Generated by ViewPictures.py.\n"]
    kinds = {"bitmap": "BITMAP", "icon": "ICON", "cursor": "CURSOR"}

    def script_path(name):
        return os.path.abspath(os.path.join(out, name)).replace("\\", "/")

    for name, data in sorted(files.items()):
        write_if_changed(os.path.join(out, name), data)
        kind = name.split(".")[0].rstrip("0123456789")
        rid = int("".join(c for c in name if c.isdigit()))
        if kind == "icon":
            # An ICON statement numbers its images from 1 in each script, as
            # does the program's own icon in the main window's script: one
            # program holding both would keep one image 1 for two icons.  The
            # image is given the icon's own number instead, with its group
            # directory beside it.
            image, group = icon_resources(data, rid)
            write_if_changed(os.path.join(out, name + ".image"), image)
            write_if_changed(os.path.join(out, name + ".group"), group)
            lines.append('%d %d "%s"\n' % (rid, RT_ICON, script_path(name + ".image")))
            lines.append('%d %d "%s"\n' % (rid, RT_GROUP_ICON, script_path(name + ".group")))
            continue
        lines.append('%d %s "%s"\n' % (rid, kinds[kind], script_path(name)))
    write_if_changed(os.path.join(out, "pictures.rc"), "".join(lines).encode("ascii"))


if __name__ == "__main__":
    main()
