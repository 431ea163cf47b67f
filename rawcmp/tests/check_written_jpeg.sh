#!/bin/sh
# Checks the embedded JPEG of compressed raw files with independent tools:
# djpeg decodes it to the same picture as the source's, exiftool reads the
# replacement texts, the carried tags and a thumbnail identical to the source's.
#   check_written_jpeg.sh QVRGEN QVRCMPCLI WORKDIR
set -eu
qvrgen=$1
cli=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The programs are Windows programs, started through QVR_WINEXEC (native builds
# run them directly).
run() {
    if [ -n "${QVR_WINEXEC:-}" ]; then "$QVR_WINEXEC" "$@"; else "$@"; fi
}

# The embedded JPEG of a raw file.
extract() {
    python3 - "$1" "$2" <<'PY'
import struct, sys
raw = open(sys.argv[1], 'rb').read()
offset, length = struct.unpack('>II', raw[84:92])
open(sys.argv[2], 'wb').write(raw[offset:offset + length])
PY
}

check() {  # name, then qvrgen [jpeg] lines
    name=$1
    shift
    set -- -e "[planeset 1]" -e "width = 64" -e "height = 16" -e "[jpeg]" "$@"
    run "$qvrgen" --jpeg "$name.src.jpg" "$@" default "$name.src.QVR" </dev/null || fail "$name: qvrgen failed"
    run "$cli" "$name.src.QVR" "$name.QVR" --software "Compressor 1.0" --copyright "(C) Nobody" \
        --datetime "2024:01:02 03:04:05" --original "2024:01:02 03:04:06" --comment "a comment" </dev/null ||
        fail "$name: compression failed"
    extract "$name.QVR" "$name.jpg"

    djpeg -pnm "$name.src.jpg" >"$name.src.pnm"
    djpeg -pnm "$name.jpg" >"$name.pnm" 2>"$name.err" || fail "$name: djpeg refused the JPEG: $(cat "$name.err")"
    [ ! -s "$name.err" ] || fail "$name: djpeg warned: $(cat "$name.err")"
    cmp -s "$name.src.pnm" "$name.pnm" || fail "$name: the picture changed"

    got=$(exiftool -s3 -Software -Copyright -ModifyDate -DateTimeOriginal -UserComment -Make -ISO "$name.jpg" |
        tr '\n' '|')
    [ "$got" = "Compressor 1.0|(C) Nobody|2024:01:02 03:04:05|2024:01:02 03:04:06|a comment|QUORIVAN|100|" ] ||
        fail "$name: exiftool read '$got'"
    exiftool -b -ThumbnailImage "$name.src.jpg" >"$name.src.thumb"
    exiftool -b -ThumbnailImage "$name.jpg" >"$name.thumb"
    cmp -s "$name.src.thumb" "$name.thumb" || fail "$name: the thumbnail changed"
    # Structure faults are errors; the warnings are about tags the source lacks.
    validate=$(exiftool -validate -s3 "$name.jpg")
    case "$validate" in *rror*) fail "$name: exiftool found errors: $(exiftool -validate -a -error "$name.jpg")" ;; esac
    echo "ok: $name"
}

check big-endian -e "exif_order = be" -e "thumbnail = jpeg" -e "thumbnail_width = 40" -e "thumbnail_height = 30" \
    -e 'gps 1 = ascii "N"' -e "gps 2 = rational 35/1 40/1 1234/100" -e 'interop 1 = ascii "R98"'
check little-endian-jfif -e "exif_order = le" -e "jfif = yes" -e "thumbnail = jpeg" -e "comment_bytes = 40"
check strips -e "exif_order = le" -e "thumbnail = strips" -e "thumbnail_strips = 3"
[ "$(exiftool -s3 -GPSLatitudeRef -InteropIndex big-endian.jpg | tr '\n' '|')" = "North|R98 - DCF basic file (sRGB)|" ] ||
    fail "big-endian: GPS and Interop"
[ "$(exiftool -s3 -IFD1:StripByteCounts strips.jpg)" = "192 192 192" ] || fail "strips: the strips"
