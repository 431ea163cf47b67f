#!/usr/bin/env bash
# Makes the Exif JPEG container's fixtures in folder $1:
#   ex_II.jpg, ex_MM.jpg   cjpeg pictures whose Exif block (with a JPEG
#                          thumbnail) exiftool wrote in both byte orders;
#   qvr_*.jpg              embedded JPEGs of raw files from qvrgen ($2): a JPEG
#                          thumbnail of odd size, RGB strips, YCbCr strips 2 x 1
#                          and 2 x 2 (centred chroma);
#   client_*.JPG           the example client's JPEG outputs, when folder $3
#                          holds them (one carries a profile in two APP2 chunks).
# Beside each file:
#   <file>.tags        exiftool -args -n -G1 of the tags the getters answer,
#                      and Thumbnail:ImageWidth/ImageHeight of a JPEG thumbnail;
#   <file>.thumb.pgm   djpeg's luma of a JPEG thumbnail (jpegtran -grayscale
#                      keeps the luma coefficients; accurate integer DCT);
#   <file>.ifd1.rgb    a strip thumbnail as the tools read it: the APP1 payload
#                      after "Exif\0\0" saved as a TIFF whose first IFD is IFD1,
#                      read by ImageMagick (RGB) or through libtiff's RGBA
#                      reading (YCbCr, which repeats each cell's chroma);
#   <file>.icc         exiftool's copy of the ICC profile, when there is one.
# manifest.txt lists "<file> <jpeg|rgb|ycc|client>".
set -euo pipefail
source "$(dirname "$0")/../../testkit/tools/fixture_setup.sh"
out=${1:?usage: make_exif_jpegs.sh <folder> <qvrgen> [client outputs]}
qvrgen=${2:?qvrgen}
client=${3:-}
fixture_folder "$out"
find_imagemagick
require_tools cjpeg djpeg jpegtran exiftool tiff2rgba python3

# qvrgen is a Windows program, started through QVR_WINEXEC (native builds run it directly).
run() {
    if [ -n "${QVR_WINEXEC:-}" ]; then "$QVR_WINEXEC" "$@"; else "$@"; fi
}

: > manifest.txt

# ---- exiftool
"$IM" -size 32x24 gradient:yellow-navy -seed 7 -attenuate 0.4 +noise Random -depth 8 ppm:picture.ppm
"$IM" -size 20x14 gradient:red-blue -depth 8 ppm:thumb.ppm
cjpeg -quality 85 picture.ppm > plain.jpg
cjpeg -quality 90 thumb.ppm > thumb.jpg
# II: pixel dimensions inside the frame, chroma components in swapped order;
# MM: a pixel width beyond the frame, both orientations.
exiftool -q -o ex_II.jpg -ExifByteOrder=II -IFD0:Orientation#=6 -ExifImageWidth=30 -ExifImageHeight=20 \
    -ComponentsConfiguration#="1 3 2 0" "-ThumbnailImage<=thumb.jpg" plain.jpg
exiftool -q -o ex_MM.jpg -ExifByteOrder=MM -IFD0:Orientation#=3 -ExifImageWidth=40 -ExifImageHeight=20 \
    "-ThumbnailImage<=thumb.jpg" plain.jpg
exiftool -q -overwrite_original -IFD1:Orientation#=8 ex_MM.jpg
echo "ex_II.jpg jpeg" >> manifest.txt
echo "ex_MM.jpg jpeg" >> manifest.txt
rm -f picture.ppm thumb.ppm plain.jpg thumb.jpg

# ---- qvrgen
qvr() {   # name kind, then [jpeg] lines
    local name=$1 kind=$2
    shift 2
    local lines=(-e "[jpeg]")
    for l in "$@"; do lines+=(-e "$l"); done
    run "$qvrgen" --jpeg "$name.jpg" "${lines[@]}" default "$name.QVR" </dev/null
    rm -f "$name.QVR"
    echo "$name.jpg $kind" >> manifest.txt
}
# Exif requires resolution fields in IFD1; the strip readers do too.
res=("ifd1 282 = rational 72/1" "ifd1 283 = rational 72/1" "ifd1 296 = short 2")
qvr qvr_jpeg jpeg "exif_order = le" "thumbnail = jpeg" "thumbnail_width = 37" "thumbnail_height = 21" \
    "ifd1 274 = short 6"
qvr qvr_rgb rgb "exif_order = be" "thumbnail = strips" "thumbnail_strips = 3" "thumbnail_width = 18" \
    "thumbnail_height = 10" "${res[@]}"
qvr qvr_ycc21 ycc "exif_order = le" "thumbnail = ycc_strips" "thumbnail_sampling = 21" "thumbnail_positioning = 1" \
    "thumbnail_strips = 3" "thumbnail_width = 18" "thumbnail_height = 10" "${res[@]}"
qvr qvr_ycc22 ycc "exif_order = be" "thumbnail = ycc_strips" "thumbnail_sampling = 22" "thumbnail_positioning = 1" \
    "thumbnail_strips = 2" "thumbnail_width = 18" "thumbnail_height = 10" "${res[@]}"

# ---- the example client's outputs
if [ -n "$client" ]; then
    found=0
    for f in "$client"/*.JPG; do
        [ -e "$f" ] || continue
        cp "$f" "client_$(basename "$f")"
        echo "client_$(basename "$f") client" >> manifest.txt
        found=1
    done
    [ "$found" = 1 ] || { echo "no JPEG outputs in $client" >&2; exit 1; }
fi

# ---- the tools' readings
ifd1_tiff() {   # jpeg tiff: the Exif payload with IFD1 as the first IFD
    python3 - "$1" "$2" <<'PY'
import struct, sys
b = open(sys.argv[1], 'rb').read()
i = b.find(b'Exif\0\0')
length = b[i - 2] << 8 | b[i - 1]
t = bytearray(b[i + 6:i - 2 + length])
e = '<' if t[:2] == b'II' else '>'
ifd0 = struct.unpack(e + 'I', t[4:8])[0]
n = struct.unpack(e + 'H', t[ifd0:ifd0 + 2])[0]
t[4:8] = t[ifd0 + 2 + 12 * n:ifd0 + 6 + 12 * n]
open(sys.argv[2], 'wb').write(t)
PY
}
while read -r f kind; do
    exiftool -q -q -args -n -G1 -a -IFD0:Orientation -IFD1:Orientation -ExifIFD:ExifImageWidth \
        -ExifIFD:ExifImageHeight -File:ImageWidth -File:ImageHeight -IFD1:ImageWidth -IFD1:ImageHeight \
        -IFD0:YCbCrPositioning -ExifIFD:ComponentsConfiguration "$f" > "$f.tags"
    case $kind in
        jpeg|client)
            exiftool -q -q -b -ThumbnailImage "$f" > "$f.thumb.jpg"
            exiftool -args -n -File:ImageWidth -File:ImageHeight "$f.thumb.jpg" | sed 's/^-/-Thumbnail:/' >> "$f.tags"
            jpegtran -grayscale "$f.thumb.jpg" | djpeg -dct int -pnm > "$f.thumb.pgm"
            rm -f "$f.thumb.jpg"
            ;;
        rgb)
            ifd1_tiff "$f" "$f.ifd1.tif"
            "$IM" "$f.ifd1.tif" -depth 8 "rgb:$f.ifd1.rgb"
            rm -f "$f.ifd1.tif"
            ;;
        ycc)
            ifd1_tiff "$f" "$f.ifd1.tif"
            tiff2rgba -n "$f.ifd1.tif" "$f.rgba.tif"
            "$IM" "$f.rgba.tif" -depth 8 "rgb:$f.ifd1.rgb"
            rm -f "$f.ifd1.tif" "$f.rgba.tif"
            ;;
    esac
    exiftool -q -q -b -ICC_Profile "$f" > "$f.icc"
    [ -s "$f.icc" ] || rm -f "$f.icc"
done < manifest.txt
