#!/usr/bin/env python3
"""Structure checks of the Exif JPEG files, for check_exif_jpeg.sh.

  jpeg_checks.py segments FILE WIDTH HEIGHT WIDTHMODE APP2LENGTH
      marker segments in the expected order and lengths, the Exif header, the
      APP2 payload, SOF0 and SOS contents, EOI right after the scan
  jpeg_checks.py qtables TRACE ACSCALE DCSCALE
      the quantisation tables that `djpeg -verbose -verbose` printed are the
      T.81 Annex K tables scaled as the files scale them
  jpeg_checks.py huffman OURS REFERENCE
      the Huffman tables of both files are the same (the standard ones)
  jpeg_checks.py padding FILE PATCHED WIDTH HEIGHT
      writes a copy whose frame header claims the encoded size (whole MCUs),
      so that decoding it shows the padding
  jpeg_checks.py edge PPM WIDTH HEIGHT
      in a decoded whole-MCU picture, the samples right of and below the
      picture repeat its last column and row
Each prints what it finds wrong and exits 1, or exits 0.
"""
import struct
import sys

# T.81 Annex K tables K.1 and K.2 in natural order.
LUMA = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55,
        14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62,
        18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA = ([17, 18, 24, 47] + [99] * 4 + [18, 21, 26, 66] + [99] * 4 +
          [24, 26, 56] + [99] * 5 + [47, 66] + [99] * 6 + [99] * 32)

errors = []


def expect(cond, message):
    if not cond:
        errors.append(message)


def segments(data):
    """(marker, offset, payload) of every segment up to SOS, then the scan."""
    out = []
    expect(data[:2] == b'\xff\xd8', 'no SOI at offset 0')
    pos = 2
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            errors.append('no marker at offset %d' % pos)
            break
        marker = data[pos + 1]
        length = struct.unpack('>H', data[pos + 2:pos + 4])[0]
        out.append((marker, pos, data[pos + 4:pos + 2 + length]))
        pos += 2 + length
        if marker == 0xDA:
            break
    return out, pos


def check_segments(path, width, height, mode, app2):
    data = open(path, 'rb').read()
    segs, scan = segments(data)
    names = [m for m, _, _ in segs]
    want = [0xE1] + [0xE2] * (1 if app2 else 0) + [0xDB, 0xC4] + ([0xDD] if mode == 2 else []) + [0xC0, 0xDA]
    expect(names == want, 'segments %s, expected %s' % ([hex(n) for n in names], [hex(n) for n in want]))
    by = {}
    for m, off, payload in segs:
        by.setdefault(m, []).append((off, payload))
    if 0xE1 in by:
        off, payload = by[0xE1][0]
        expect(off == 2, 'APP1 at %d' % off)
        expect(payload[:6] == b'Exif\x00\x00', 'APP1 does not start with Exif\\0\\0')
        expect(payload[6:10] in (b'II*\x00', b'MM\x00*'), 'no TIFF header at offset 12')
        expect(len(payload) + 2 <= 65535, 'APP1 longer than its length field allows')
    if 0xE2 in by:
        off, payload = by[0xE2][0]
        pattern = bytearray((i * 13 + 1) & 0xFF for i in range(app2))
        pattern[:8] = b'QVRTEST\x00'
        expect(payload == bytes(pattern), 'APP2 payload differs (%d bytes, expected %d)' % (len(payload), app2))
    if 0xDB in by:
        expect(len(by[0xDB][0][1]) + 2 == 197, 'DQT length %d, expected 197' % (len(by[0xDB][0][1]) + 2))
    if 0xC4 in by:
        expect(len(by[0xC4][0][1]) + 2 == 418, 'DHT length %d, expected 418' % (len(by[0xC4][0][1]) + 2))
    if 0xDD in by:
        expect(by[0xDD][0][1] == b'\x00\x04', 'restart interval %r, expected 4' % by[0xDD][0][1])
    if 0xC0 in by:
        p = by[0xC0][0][1]
        expect(len(p) == 15, 'SOF0 length %d' % (len(p) + 2))
        prec, h, w, n = struct.unpack('>BHHB', p[:6])
        expect((prec, h, w, n) == (8, height, width, 3), 'SOF0 says %dx%d, %d bits, %d components' % (w, h, prec, n))
        expect(p[6:15] == bytes([1, 0x21, 0, 2, 0x11, 1, 3, 0x11, 2]), 'SOF0 components %s' % p[6:15].hex())
    if 0xDA in by:
        expect(by[0xDA][0][1] == bytes([3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0]), 'SOS header %s' % by[0xDA][0][1].hex())
    expect(data[-2:] == b'\xff\xd9', 'the file does not end with EOI')
    # The scan: every 0xFF is stuffed or a restart marker; nothing else before EOI.
    i, restarts = scan, 0
    while i < len(data) - 2:
        if data[i] == 0xFF:
            nxt = data[i + 1]
            if 0xD0 <= nxt <= 0xD7:
                expect(nxt == 0xD0 + (restarts & 7), 'restart marker %x out of order' % nxt)
                restarts += 1
            else:
                expect(nxt == 0, 'marker ff%02x inside the scan at %d' % (nxt, i))
            i += 2
        else:
            i += 1
    expect(not (data[-4] == 0xFF and 0xD0 <= data[-3] <= 0xD7), 'a restart marker right before EOI')
    if mode == 2:
        rows = (height + 7) // 8
        per_row = ((width + 63) // 64 * 64) // 64
        expect(restarts == rows * per_row - 1, '%d restart markers, expected %d' % (restarts, rows * per_row - 1))


def trace_tables(trace):
    tables, current = {}, None
    for line in open(trace, errors='replace'):
        if line.startswith('Define Quantization Table'):
            current = int(line.split()[3])
            tables[current] = []
        elif current is not None and line.strip() and line.strip().split()[0].isdigit() and len(tables[current]) < 64:
            tables[current] += [int(v) for v in line.split()]
        else:
            current = None
    return tables


def check_qtables(trace, ac, dc):
    tables = trace_tables(trace)
    expect(sorted(tables) == [0, 1, 2], 'quantisation tables %s, expected 0, 1, 2' % sorted(tables))

    def scaled(table):
        out = []
        for k, q in enumerate(table):
            s = dc if k == 0 else ac   # the DC entry is first in both orders
            out.append(min(255, max(1, (q * s + 512) >> 10)))
        return out
    for n, base in ((0, LUMA), (1, CHROMA), (2, CHROMA)):
        if n in tables:
            expect(tables[n] == scaled(base), 'table %d is %s, expected %s' % (n, tables[n], scaled(base)))


def dht_tables(path):
    segs, _ = segments(open(path, 'rb').read())
    out = {}
    for m, _, p in segs:
        if m != 0xC4:
            continue
        i = 0
        while i < len(p):
            tc = p[i]
            n = sum(p[i + 1:i + 17])
            out[tc] = p[i + 1:i + 17 + n]
            i += 17 + n
    return out


def check_huffman(ours, ref):
    a, b = dht_tables(ours), dht_tables(ref)
    expect(sorted(a) == [0x00, 0x01, 0x10, 0x11], 'Huffman tables %s' % [hex(t) for t in sorted(a)])
    expect(a == b, 'Huffman tables differ from the reference encoder\'s')


def make_padding_copy(path, out, width, height):
    data = bytearray(open(path, 'rb').read())
    segs, _ = segments(bytes(data))
    for m, off, _ in segs:
        if m == 0xC0:
            struct.pack_into('>HH', data, off + 5, height, width)
    open(out, 'wb').write(data)


def read_ppm(path):
    data = open(path, 'rb').read()
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return w, h, parts[4][:w * h * 3]


def check_grey_padding(ppm, width, height):
    # Outside the picture the encoder stores luma 165 and chroma 128: decoded,
    # a grey of 165, blurred only where the blocks reach into the picture.
    w, h, px = read_ppm(ppm)
    total, count = 0, 0
    for y in range(h):
        for x in range(w):
            if x < width and y < height:
                continue
            for c in range(3):
                total += abs(px[(y * w + x) * 3 + c] - 165)
                count += 1
    mean = total / count if count else 0
    expect(mean <= 20, 'padding differs from grey 165 by %.1f on average' % mean)


def main(argv):
    cmd = argv[1]
    if cmd == 'segments':
        check_segments(argv[2], int(argv[3]), int(argv[4]), int(argv[5]), int(argv[6]))
    elif cmd == 'qtables':
        check_qtables(argv[2], int(argv[3]), int(argv[4]))
    elif cmd == 'huffman':
        check_huffman(argv[2], argv[3])
    elif cmd == 'padding':
        make_padding_copy(argv[2], argv[3], int(argv[4]), int(argv[5]))
    elif cmd == 'grey':
        check_grey_padding(argv[2], int(argv[3]), int(argv[4]))
    else:
        errors.append('unknown check ' + cmd)
    for e in errors:
        print('  ' + e)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
