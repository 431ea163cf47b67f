#!/bin/sh
# Checks qvrgen's embedded JPEG with independent tools: djpeg must decode it
# and exiftool must read the three Exif fields the library takes from it.
#   check_embedded_jpeg.sh QVRGEN WORKDIR
set -eu
qvrgen=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# qvrgen is a Windows program, started through QVR_WINEXEC (native builds run it directly).
run() {
    if [ -n "${QVR_WINEXEC:-}" ]; then "$QVR_WINEXEC" "$@"; else "$@"; fi
}

check() {  # name, exif order, sampling, components, iso, exposure, flash
    name=$1
    run "$qvrgen" --jpeg "$name.jpg" \
        -e "[jpeg]" -e "width = 37" -e "height = 21" -e "exif_order = $2" -e "sampling = $3" \
        -e "components = $4" -e "iso = $5" -e "exposure = $6" -e "flash = $7" \
        default "$name.QVR" </dev/null || fail "$name: qvrgen failed"
    djpeg -pnm "$name.jpg" >"$name.pnm" 2>"$name.err" || fail "$name: djpeg refused the JPEG: $(cat "$name.err")"
    [ ! -s "$name.err" ] || fail "$name: djpeg warned: $(cat "$name.err")"
    size=$(identify -format '%w %h' "$name.pnm")
    [ "$size" = "37 21" ] || fail "$name: decoded size $size"
    got=$(exiftool -n -s3 -ISO -ExposureTime -Flash "$name.jpg" | tr '\n' ' ')
    [ "$got" = "$5 $8 $7 " ] || fail "$name: exiftool read '$got'"
    # The same bytes lie in the raw file at the offset and length of its header.
    python3 - "$name.QVR" "$name.jpg" <<'PY' || fail "$name: embedded JPEG differs"
import struct, sys
raw = open(sys.argv[1], 'rb').read()
jpeg = open(sys.argv[2], 'rb').read()
offset, length = struct.unpack('>II', raw[84:92])
sys.exit(0 if raw[offset:offset + length] == jpeg else 1)
PY
    echo "ok: $name"
}

check big-endian-422 be 422 3 200 1/60 1 0.01666666667
check little-endian-420 le 420 3 1600 1/4000 0 0.00025
check grey-444 be 444 1 50 5/2 16 2.5

# The fuller Exif block: JFIF before the APP1, GPS and Interop directories,
# and a JPEG thumbnail that decodes; then an uncompressed thumbnail in strips.
run "$qvrgen" --jpeg full.jpg -e "[jpeg]" -e "jfif = yes" -e "thumbnail = jpeg" -e "thumbnail_width = 40" \
    -e "thumbnail_height = 30" -e 'gps 1 = ascii "N"' -e "gps 2 = rational 35/1 40/1 1234/100" \
    -e 'interop 1 = ascii "R98"' -e "comment_bytes = 100" default full.QVR </dev/null || fail "full: qvrgen failed"
got=$(exiftool -n -s3 -JFIFVersion -GPSLatitudeRef -InteropIndex -ThumbnailLength full.jpg | tr '\n' ' ')
[ "$got" = "1 1 N R98 $(exiftool -b -ThumbnailImage full.jpg | wc -c) " ] || fail "full: exiftool read '$got'"
exiftool -b -ThumbnailImage full.jpg | djpeg -pnm >thumb.pnm 2>thumb.err || fail "full: thumbnail does not decode"
[ "$(identify -format '%w %h' thumb.pnm)" = "40 30" ] || fail "full: thumbnail size"
echo "ok: full"

run "$qvrgen" --jpeg strips.jpg -e "[jpeg]" -e "exif_order = le" -e "thumbnail = strips" -e "thumbnail_strips = 3" \
    default strips.QVR </dev/null || fail "strips: qvrgen failed"
got=$(exiftool -n -s3 -IFD1:ImageWidth -IFD1:ImageHeight -IFD1:StripByteCounts strips.jpg | tr '\n' ' ')
[ "$got" = "16 12 192 192 192 " ] || fail "strips: exiftool read '$got'"
echo "ok: strips"

# YCbCr strips: 18 x 10 in 2 x 2 units (6 bytes each), two strips of 6 and 4 rows.
run "$qvrgen" --jpeg ycc.jpg -e "[jpeg]" -e "thumbnail = ycc_strips" -e "thumbnail_sampling = 22" \
    -e "thumbnail_width = 18" -e "thumbnail_height = 10" default ycc.QVR </dev/null || fail "ycc: qvrgen failed"
got=$(exiftool -n -s3 -IFD1:PhotometricInterpretation -IFD1:YCbCrSubSampling -IFD1:YCbCrPositioning \
    -IFD1:RowsPerStrip -IFD1:StripByteCounts ycc.jpg | tr '\n' ' ')
[ "$got" = "6 2 2 2 6 162 108 " ] || fail "ycc: exiftool read '$got'"
echo "ok: ycc"
