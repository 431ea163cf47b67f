#!/usr/bin/env python3
"""Checks output files of the development library with independent tools.

Usage: check_outputs.py <folder with manifest.txt> <folder of the ICC profiles>

Manifest lines (file names relative to the folder):
  tiff8 FILE SIXTEEN             8-bit TIFF; its pixels equal SIXTEEN's high bytes
  tiff16 FILE ICC|-              16-bit TIFF with that profile or none
  jpeg FILE QUALITY SPACE ICC|-  QUALITY FINE|NORMAL|BASIC, SPACE srgb|adobe|pellora
  expect GROUP:TAG VALUE         a value every file shows (exiftool -n; ExifIFD and
                                 GPS values are not looked for in 16-bit files, whose
                                 Exif IFD hangs off a private tag)
  absent FILE                    a file that must not exist

tiffinfo -D reads every strip; tiffdump shows the directories; djpeg decodes;
exiftool shows the Exif values, the colour-space tags and the ICC profile.  The
maker note (this maker's format: "QUORIVAN", a little-endian directory offset,
a little-endian directory) is taken out with exiftool -b and its quality text
read here.
"""
import json
import os
import re
import struct
import subprocess
import sys

FOLDER, ICC = sys.argv[1], sys.argv[2]
passed = failed = 0


def check(what, problems):
    global passed, failed
    if problems:
        failed += 1
        print("FAIL " + what)
        for p in problems:
            print("   " + p)
    else:
        passed += 1


def run(*args):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return r.returncode, r.stdout, r.stderr.decode("latin-1")


def path(name):
    return os.path.join(FOLDER, name)


# ---- TIFF parsing (for the pixel comparison and the maker note) -------------------

def tiff_ifd0(data):
    order = "<" if data[:2] == b"II" else ">"
    (offset,) = struct.unpack(order + "I", data[4:8])
    (n,) = struct.unpack(order + "H", data[offset:offset + 2])
    sizes = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 7: 1}
    entries = {}
    for i in range(n):
        tag, typ, count, value = struct.unpack(order + "HHII", data[offset + 2 + 12 * i:offset + 14 + 12 * i])
        size = sizes.get(typ, 1) * count
        raw = data[offset + 10 + 12 * i:offset + 14 + 12 * i] if size <= 4 else data[value:value + size]
        if typ == 3:
            vals = list(struct.unpack(order + "%dH" % count, raw[:2 * count]))
        elif typ == 4:
            vals = list(struct.unpack(order + "%dI" % count, raw[:4 * count]))
        else:
            vals = raw
        entries[tag] = vals
    return order, entries


def tiff_pixels(name):
    with open(path(name), "rb") as f:
        data = f.read()
    order, e = tiff_ifd0(data)
    pixels = b"".join(data[o:o + c] for o, c in zip(e[273], e[279]))
    return e[258][0], order, pixels


def maker_note_directory(note):
    """The entries of this maker's note: {tag: (type, count, bytes)}."""
    if note[:8] != b"QUORIVAN":
        return None
    (offset,) = struct.unpack("<I", note[8:12])
    (n,) = struct.unpack("<H", note[offset:offset + 2])
    sizes = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 7: 1}
    out = {}
    for i in range(n):
        tag, typ, count, value = struct.unpack("<HHII", note[offset + 2 + 12 * i:offset + 14 + 12 * i])
        size = sizes.get(typ, 1) * count
        raw = note[offset + 10 + 12 * i:offset + 10 + 12 * i + size] if size <= 4 else note[value:value + size]
        if len(raw) != size:
            return None
        out[tag] = (typ, count, raw)
    if offset + 6 + 12 * n > len(note):
        return None
    return out


# ---- tools ---------------------------------------------------------------------------

def exif_values(name):
    code, out, err = run("exiftool", "-j", "-n", "-a", "-G1", path(name))
    if code != 0:
        return None
    return json.loads(out.decode("utf-8"))[0]


def exif_binary(name, tag):
    code, out, _ = run("exiftool", "-b", "-" + tag, path(name))
    return out if code == 0 else b""


def tiffinfo_problems(name, bits, width=None):
    code, out, err = run("tiffinfo", "-D", path(name))
    text = out.decode("latin-1")
    problems = []
    if code != 0:
        problems.append("tiffinfo exit %d" % code)
    for line in err.splitlines():
        # libtiff does not know the 16-bit files' private Exif pointer, and
        # takes GainControl for a rational, which the Exif standard makes a SHORT.
        if "Unknown field with tag 50425" in line or 'Wrong data type 3 for "GainControl"' in line:
            continue
        problems.append("tiffinfo: " + line)
    if "Bits/Sample: %d" % bits not in text:
        problems.append("no Bits/Sample %d" % bits)
    if "Image Width: 160 Image Length: 120" not in text:
        problems.append("no 160 x 120 thumbnail directory")
    if len(re.findall(r"TIFF Directory at offset", text)) < 2:
        problems.append("fewer than two directories")
    return problems


def tiffdump_directories(name):
    code, out, err = run("tiffdump", path(name))
    dirs = []
    for line in out.decode("latin-1").splitlines():
        if line.startswith("Directory "):
            dirs.append({})
        elif dirs:
            m = re.search(r"\((\d+)\) \w+ \(\d+\) (\d+)<(.*)>$", line) or \
                re.match(r"(\d+) \(0x[0-9a-f]+\) \w+ \(\d+\) (\d+)<(.*)>$", line)
            if m:
                dirs[-1][int(m.group(1))] = (int(m.group(2)), m.group(3))
    return code, dirs


def tiff_checks(kind, name, extra, expects):
    bits = 8 if kind == "tiff8" else 16
    check(name + ": tiffinfo -D reads every strip", tiffinfo_problems(name, bits))
    code, dirs = tiffdump_directories(name)
    problems = [] if code == 0 and len(dirs) >= 2 else ["tiffdump exit %d, %d directories" % (code, len(dirs))]
    if not problems:
        ifd0, ifd1 = dirs[0], dirs[1]
        pointer, other = (34665, 50425) if bits == 8 else (50425, 34665)
        if pointer not in ifd0:
            problems.append("IFD0 lacks the Exif pointer %d" % pointer)
        if other in ifd0:
            problems.append("IFD0 holds %d" % other)
        want_icc = kind == "tiff16" and extra != "-"
        if want_icc != (34675 in ifd0):
            problems.append("ICC profile tag 34675 %s" % ("missing" if want_icc else "present"))
        if ifd1.get(256, (0, ""))[1] != "160" or ifd1.get(257, (0, ""))[1] != "120":
            problems.append("second directory is not 160 x 120: %r" % ({k: ifd1.get(k) for k in (256, 257)}))
        if ifd1.get(279, (0, ""))[1] != "57600":
            problems.append("thumbnail strip is not 57600 bytes")
        if ifd0.get(284, (0, ""))[1] != "1":
            problems.append("PlanarConfiguration is not 1")
        if 34853 in ifd0 and 34853 in ifd1:
            problems.append("GPS pointer in IFD1")
    check(name + ": tiffdump directories", problems)

    values = exif_values(name)
    problems = []
    if values is None:
        problems.append("exiftool cannot read the file")
    else:
        for key, want in expects:
            if bits == 16 and not key.startswith("IFD0:"):
                continue
            if str(values.get(key)) != want:
                problems.append("%s is %r, expected %r" % (key, values.get(key), want))
        if bits == 8 and values.get("ExifIFD:ColorSpace") != 1:
            problems.append("ColorSpace is %r" % values.get("ExifIFD:ColorSpace"))
    check(name + ": exiftool shows the carried values", problems)

    if bits == 8:
        note = maker_note_directory(exif_binary(name, "MakerNotes"))
        problems = []
        if note is None:
            problems.append("no readable maker note")
        elif note.get(0x1000, (0, 0, b""))[2] != b"Hi     \0":
            problems.append("quality text %r" % (note.get(0x1000),))
        check(name + ": quality text in the maker note", problems)

    if kind == "tiff16":
        got = exif_binary(name, "ICC_Profile")
        want = open(os.path.join(ICC, extra), "rb").read() if extra != "-" else b""
        check(name + ": exiftool -b -ICC_Profile", [] if got == want else
              ["profile of %d bytes, expected %d" % (len(got), len(want))])
    else:
        b8, _, p8 = tiff_pixels(name)
        b16, order, p16 = tiff_pixels(extra)
        problems = []
        if b8 != 8 or b16 != 16 or len(p16) != 2 * len(p8):
            problems.append("sizes %d and %d bytes" % (len(p8), len(p16)))
        else:
            high = p16[1::2] if order == "<" else p16[0::2]
            if high != p8:
                first = next(i for i in range(len(p8)) if p8[i] != high[i])
                problems.append("first difference at sample %d: %d vs %d" % (first, p8[first], high[first]))
        check(name + ": pixels are the high bytes of " + extra, problems)


def jpeg_checks(name, quality, space, icc, expects):
    code, _, err = run("djpeg", "-verbose", "-outfile", os.devnull, path(name))
    problems = ["djpeg exit %d" % code] if code != 0 else []
    problems += ["djpeg: " + l for l in err.splitlines() if re.search(r"corrupt|premature|warning|extraneous|bogus", l, re.I)]
    check(name + ": djpeg decodes without warnings", problems)

    values = exif_values(name)
    problems = []
    if values is None:
        check(name + ": exiftool", ["exiftool cannot read the file"])
        return
    for key, want in expects:
        if str(values.get(key)) != want:
            problems.append("%s is %r, expected %r" % (key, values.get(key), want))
    check(name + ": exiftool shows the carried values", problems)

    srgb = space == "srgb"
    bits = {"FINE": 3, "NORMAL": 2.6, "BASIC": 1.6}[quality]
    want = {
        "ExifIFD:ColorSpace": 1 if srgb else 65535,
        "InteropIFD:InteropIndex": "R03" if space == "adobe" else "R98",
        "ExifIFD:CompressedBitsPerPixel": bits,
        "ExifIFD:Gamma": None if srgb else 2.2,
        "IFD0:WhitePoint": None if srgb else "0.313 0.329",
        "IFD0:PrimaryChromaticities": None if srgb else "0.64 0.33 0.21 0.71 0.15 0.06",
        "IFD0:YCbCrPositioning": 2,
        "ExifIFD:ExifVersion": "0221",
    }
    problems = ["%s is %r, expected %r" % (k, values.get(k), v) for k, v in want.items() if values.get(k) != v]
    check(name + ": colour-space tags of the %s output" % space, problems)

    note = maker_note_directory(exif_binary(name, "MakerNotes"))
    text = (quality + "       ")[:7].encode() + b"\0"
    problems = []
    if note is None:
        problems.append("no readable maker note")
    elif note.get(0x1000, (0, 0, b""))[2] != text:
        problems.append("quality text %r, expected %r" % (note.get(0x1000), text))
    check(name + ": quality text in the maker note", problems)

    got = exif_binary(name, "ICC_Profile")
    want_bytes = open(os.path.join(ICC, icc), "rb").read() if icc != "-" else b""
    data = open(path(name), "rb").read()
    chunks = len(re.findall(rb"\xff\xe2..ICC_PROFILE\0", data, re.S))
    expected_chunks = 0 if icc == "-" else (len(want_bytes) + 65518) // 65519
    problems = []
    if got != want_bytes:
        problems.append("profile of %d bytes, expected %d" % (len(got), len(want_bytes)))
    if chunks != expected_chunks:
        problems.append("%d APP2 chunks, expected %d" % (chunks, expected_chunks))
    check(name + ": exiftool -b -ICC_Profile (%d chunks)" % expected_chunks, problems)

    code, out, _ = run("exiftool", "-validate", "-warning", "-a", "-s", "-s", "-s", path(name))
    lines = [l for l in out.decode("latin-1").splitlines()
             if not re.match(r"^(OK|\d+ Warnings?( \(.*\))?)$", l) and "MakerNotes" not in l]
    check(name + ": exiftool validation", lines)

    thumb = exif_binary(name, "ThumbnailImage")
    tpath = path(name + ".thumb.jpg")
    with open(tpath, "wb") as f:
        f.write(thumb)
    code, _, err = run("djpeg", "-verbose", "-outfile", os.devnull, tpath)
    os.remove(tpath)
    problems = [] if code == 0 and "width=160, height=120" in err else ["thumbnail: " + err.strip()[-200:]]
    check(name + ": 160 x 120 thumbnail decodes", problems)


def main():
    lines = [l.split() for l in open(path("manifest.txt")) if l.strip()]
    expects = [(l[1], " ".join(l[2:])) for l in lines if l[0] == "expect"]
    if not [l for l in lines if l[0] != "expect"]:
        print("no files in the manifest")
        sys.exit(1)
    for l in lines:
        if l[0] in ("tiff8", "tiff16"):
            tiff_checks(l[0], l[1], l[2], expects)
        elif l[0] == "jpeg":
            jpeg_checks(l[1], l[2], l[3], l[4], expects)
        elif l[0] == "absent":
            check(l[1] + " does not exist", ["it exists"] if os.path.exists(path(l[1])) else [])
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


main()
