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

check() {  # name, exif order, sampling, components, iso, exposure, flash
    name=$1
    wine "$qvrgen" --jpeg "$name.jpg" \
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
