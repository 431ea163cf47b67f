#!/usr/bin/env bash
# Checks the Exif JPEG files that exif_jpeg_files.exe wrote with independent
# tools: djpeg decodes them without warnings and shows the frame and tables,
# cjpeg with the same tables gives a comparable PSNR, exiftool reads the Exif
# block and the thumbnail.
#
# Usage: check_exif_jpeg.sh <folder with cases.txt>
set -uo pipefail

DIR=${1:?usage: check_exif_jpeg.sh <folder>}
HERE=$(cd "$(dirname "$0")" && pwd)
CHECKS="python3 $HERE/jpeg_checks.py"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qvr-jpegcheck.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

for tool in djpeg cjpeg exiftool compare python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool"; exit 1; }
done
[ -s "$DIR/cases.txt" ] || { echo "no cases in $DIR"; exit 1; }

exec 3>&1
passed=0
failed=0
check() {   # check <description> <command...>
    local what=$1
    shift
    local out
    if out=$("$@" 2>&1); then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL $what"
        [ -n "$out" ] && echo "$out"
    fi
}

# Decodes a JPEG; djpeg exits 2 when it warned.  Trace in $2.trace.
decode_clean() {   # decode_clean <jpeg> <ppm>
    djpeg -verbose -verbose -outfile "$2" "$1" 2>"$2.trace" || { cat "$2.trace" | grep -iv '^ ' | tail -5; return 1; }
    ! grep -iE 'corrupt|premature|warning|extraneous|bogus' "$2.trace"
}

trace_has() {   # trace_has <trace> <fixed text>
    grep -qF -- "$2" "$1" || { echo "  trace lacks: $2"; return 1; }
}

psnr_close() {   # psnr_close <source ppm> <ours ppm> <reference ppm>
    local ours ref
    ours=$(compare -metric PSNR "$1" "$2" null: 2>&1)
    ref=$(compare -metric PSNR "$1" "$3" null: 2>&1)
    echo "   PSNR ours $ours dB, reference $ref dB" >&3
    python3 -c "import sys; o, r = float(sys.argv[1]), float(sys.argv[2]); sys.exit(0 if o >= r - 1.0 else 1)" \
        "$ours" "$ref"
}

exif_fields() {   # exif_fields <jpeg> <width> <height> <order>
    local json
    json=$(exiftool -j -n -a -G1 "$1") || return 1
    python3 - "$2" "$3" "$4" <<EOF
import json, sys
t = json.loads('''$json''')[0]
w, h, order = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
want = {
    'File:ExifByteOrder': order,
    'IFD0:XResolution': 72, 'IFD0:YResolution': 72, 'IFD0:ResolutionUnit': 2,
    'IFD0:YCbCrPositioning': 2,
    'ExifIFD:ExifVersion': '0221', 'ExifIFD:FlashpixVersion': '0100',
    'ExifIFD:ComponentsConfiguration': '1 2 3 0',
    'ExifIFD:ExifImageWidth': w, 'ExifIFD:ExifImageHeight': h,
    'IFD1:Compression': 6, 'IFD1:XResolution': 72, 'IFD1:YResolution': 72, 'IFD1:ResolutionUnit': 2,
    'File:ImageWidth': w, 'File:ImageHeight': h, 'File:YCbCrSubSampling': '2 1',
}
bad = ['%s is %r, expected %r' % (k, t.get(k), v) for k, v in want.items() if t.get(k) != v]
bad += ['%s: %s' % (k, v) for k, v in t.items() if k.endswith(':Warning') or k.endswith(':Error')]
for b in bad:
    print('  ' + b)
sys.exit(1 if bad else 0)
EOF
}

exif_valid() {   # exif_valid <jpeg>: exiftool's validation finds nothing but our test APP2
    local out
    out=$(exiftool -validate -warning -a -s -s -s "$1") || return 1
    # Summary lines ("OK", "1 Warning (minor)") and the test APP2 are fine; any other line is a warning.
    ! echo "$out" | grep -v "Unknown APP2 'QVRTEST'" | grep -vE '^OK$|^[0-9]+ Warnings?( \(.*\))?$'
}

thumbnail_decodes() {   # thumbnail_decodes <jpeg> <work prefix>
    exiftool -b -ThumbnailImage "$1" >"$2.thumb.jpg" || return 1
    [ -s "$2.thumb.jpg" ] || { echo "  no thumbnail"; return 1; }
    decode_clean "$2.thumb.jpg" "$2.thumb.ppm" && trace_has "$2.thumb.ppm.trace" "width=160, height=120, components=3"
}

# Standard tables scaled by the case's scales, as cjpeg -qtables reads them
# (natural order; -quality 50 leaves them unscaled).
write_qtables() {   # write_qtables <file> <ac> <dc>
    python3 -c "
import sys
sys.path.insert(0, '$HERE')
import jpeg_checks as j
ac, dc = int(sys.argv[2]), int(sys.argv[3])
with open(sys.argv[1], 'w') as f:
    for t in (j.LUMA, j.CHROMA, j.CHROMA):
        v = [min(255, max(1, (q * (dc if k == 0 else ac) + 512) >> 10)) for k, q in enumerate(t)]
        for r in range(8):
            f.write(' '.join(map(str, v[8 * r:8 * r + 8])) + '\n')
" "$1" "$2" "$3"
}

while read -r name width height order ac dc mode app2; do
    [ -n "$name" ] || continue
    echo "== $name: ${width}x${height} $order scales $ac/$dc width mode $mode app2 $app2"
    jpg=$DIR/$name.jpg
    src=$DIR/$name.ppm
    w=$WORK/$name
    check "$name: djpeg decodes without warnings" decode_clean "$jpg" "$w.ours.ppm"
    frame_width=$width
    if [ "$mode" = 2 ]; then
        padded=$(( (width + 63) / 64 * 64 ))
        [ $((padded - width)) -ge 16 ] && frame_width=$padded
    fi
    check "$name: baseline frame and sampling" trace_has "$w.ours.ppm.trace" \
        "Start Of Frame 0xc0: width=$frame_width, height=$height, components=3"
    check "$name: luma 2x1" trace_has "$w.ours.ppm.trace" "Component 1: 2hx1v q=0"
    check "$name: Cb 1x1" trace_has "$w.ours.ppm.trace" "Component 2: 1hx1v q=1"
    check "$name: Cr 1x1" trace_has "$w.ours.ppm.trace" "Component 3: 1hx1v q=2"
    check "$name: quantisation tables" $CHECKS qtables "$w.ours.ppm.trace" "$ac" "$dc"
    check "$name: segments and lengths" $CHECKS segments "$jpg" "$frame_width" "$height" "$mode" "$app2"

    write_qtables "$w.qtables" "$ac" "$dc"
    if cjpeg -dct int -sample 2x1 -quality 50 -baseline -qtables "$w.qtables" -qslots 0,1,2 \
        -outfile "$w.ref.jpg" "$src" && djpeg -outfile "$w.ref.ppm" "$w.ref.jpg"; then
        check "$name: Huffman tables as the reference encoder's" $CHECKS huffman "$jpg" "$w.ref.jpg"
        # A picture smaller than one MCU is mostly padding, which the
        # reference encoder fills with the picture's edge and ours with grey.
        if [ "$width" -ge 16 ] && [ "$height" -ge 8 ]; then
            check "$name: PSNR within 1 dB of the reference encoder" psnr_close "$src" "$w.ours.ppm" "$w.ref.ppm"
        fi
    else
        check "$name: reference encoding" false
    fi

    check "$name: exiftool reads the Exif fields" exif_fields "$jpg" "$width" "$height" "$order"
    check "$name: exiftool validation" exif_valid "$jpg"
    check "$name: the thumbnail decodes" thumbnail_decodes "$jpg" "$w"

    if [ "$mode" = 1 ] && [ $((width % 16)) -ne 0 -o $((height % 8)) -ne 0 ] && [ "$width" -le 64 ]; then
        ew=$(( (width + 15) / 16 * 16 ))
        eh=$(( (height + 7) / 8 * 8 ))
        $CHECKS padding "$jpg" "$w.whole.jpg" "$ew" "$eh"
        check "$name: whole MCUs decode" decode_clean "$w.whole.jpg" "$w.whole.ppm"
        check "$name: padding is luma 165 and chroma 128" $CHECKS grey "$w.whole.ppm" "$width" "$height"
    fi
done <"$DIR/cases.txt"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
