#!/usr/bin/env python3
"""Writes an uncompressed YCbCr TIFF file in strips of chunky data units.

    ycc_tiff.py OUT WIDTH HEIGHT HFACTOR VFACTOR POSITIONING ORDER ROWS_PER_STRIP

ORDER is II or MM.  One data unit covers HFACTOR x VFACTOR pixels: its luma
samples row by row, then Cb, then Cr.  The samples follow a fixed pattern
(luma with a ripple, chroma varying per cell, all inside the RGB cube), the luma coefficients
are 299/1000, 587/1000, 114/1000 and ReferenceBlackWhite is full range.
"""
import struct
import sys


def main():
    out, w, h, hf, vf, pos, order, rps = sys.argv[1:9]
    w, h, hf, vf, pos, rps = int(w), int(h), int(hf), int(vf), int(pos), int(rps)
    e = '<' if order == 'II' else '>'
    assert w % hf == 0 and h % vf == 0 and rps % vf == 0

    # Luma 60-189 and chroma within 20 of 128: every colour lies inside the
    # RGB cube, so that readers clamping at different steps agree.
    def luma(x, y):
        return 60 + (3 * x + 2 * y + 17 * ((x * 7 + y * 3) % 5)) % 130

    def chroma(cx, cy, k):
        return 108 + (cx * 23 + cy * 11 + k * 40) % 41

    strips = []
    for top in range(0, h, rps):
        data = bytearray()
        for uy in range(top, min(top + rps, h), vf):
            for ux in range(0, w, hf):
                for dy in range(vf):
                    for dx in range(hf):
                        data.append(luma(ux + dx, uy + dy))
                data.append(chroma(ux // hf, uy // vf, 0))
                data.append(chroma(ux // hf, uy // vf, 1))
        strips.append(bytes(data))

    # Entries: (tag, type, values); out-of-line values follow the IFD.
    sizes = {3: 2, 4: 4, 5: 8}
    fmt = {3: 'H', 4: 'I'}
    entries = [
        (256, 3, [w]), (257, 3, [h]), (258, 3, [8, 8, 8]), (259, 3, [1]), (262, 3, [6]),
        (273, 4, None), (277, 3, [3]), (278, 3, [rps]), (279, 4, [len(s) for s in strips]),
        (282, 5, [(72, 1)]), (283, 5, [(72, 1)]), (284, 3, [1]), (296, 3, [2]),
        (529, 5, [(299, 1000), (587, 1000), (114, 1000)]), (530, 3, [hf, vf]), (531, 3, [pos]),
        (532, 5, [(0, 1), (255, 1), (128, 1), (255, 1), (128, 1), (255, 1)]),
    ]
    ifd_at = 8
    extra_at = ifd_at + 2 + 12 * len(entries) + 4
    # Strips first after the out-of-line values: compute the values' room.
    def packed(t, vals):
        if t == 5:
            return b''.join(struct.pack(e + 'II', n, d) for n, d in vals)
        return b''.join(struct.pack(e + fmt[t], v) for v in vals)

    room = 0
    for tag, t, vals in entries:
        n = len(strips) if vals is None else len(vals)
        if n * sizes[t] > 4:
            room += n * sizes[t]
    data_at = extra_at + room
    offsets, at = [], data_at
    for s in strips:
        offsets.append(at)
        at += len(s)
    ifd = struct.pack(e + 'H', len(entries))
    extra = b''
    for tag, t, vals in entries:
        if vals is None:
            vals = offsets
        value = packed(t, vals)
        if len(value) > 4:
            field = struct.pack(e + 'I', extra_at + len(extra))
            extra += value
        else:
            field = value + b'\0' * (4 - len(value))
        ifd += struct.pack(e + 'HHI', tag, t, len(vals)) + field
    ifd += struct.pack(e + 'I', 0)
    with open(out, 'wb') as f:
        f.write((b'II' if order == 'II' else b'MM') + struct.pack(e + 'HI', 42, ifd_at))
        f.write(ifd + extra + b''.join(strips))


if __name__ == '__main__':
    main()
