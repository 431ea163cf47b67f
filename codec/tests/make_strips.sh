#!/usr/bin/env bash
# Makes the strip readers' RGB fixtures in folder $1: a 24 x 120 picture as
# uncompressed TIFF files written by ImageMagick with 16, 1 and all 120 rows a
# strip, in both byte orders, and planar copies of the 16-row ones by tiffcp.
# Beside each file ImageMagick's own reading of its pixels (<file>.rgb, R, G, B
# bytes).  manifest.txt lists "rgb <file> <rows a strip> <planar 0/1>".
set -euo pipefail

out=${1:?usage: make_strips.sh <folder>}
rm -rf "$out"
mkdir -p "$out"
cd "$out"

IM=
for c in /usr/bin/convert-im6.q16 /usr/bin/convert /usr/bin/magick convert; do
    if command -v "$c" >/dev/null 2>&1; then IM=$c; break; fi
done
[ -n "$IM" ] || { echo "ImageMagick's convert is missing" >&2; exit 1; }
command -v tiffcp >/dev/null || { echo "tiffcp is missing" >&2; exit 1; }

"$IM" -size 24x120 gradient:yellow-navy -seed 30 -attenuate 0.6 +noise Random -depth 8 ppm:picture.ppm
: > manifest.txt
for order in lsb:II msb:MM; do
    for rows in 16 1 120; do
        f=strips_${rows}_${order##*:}.tif
        "$IM" picture.ppm -type TrueColor -compress none -density 72 -depth 8 \
            -define tiff:rows-per-strip="$rows" -define tiff:endian="${order%%:*}" "$f"
        echo "rgb $f $rows 0" >> manifest.txt
    done
    f=planar_16_${order##*:}.tif
    tiffcp -p separate -r 16 "strips_16_${order##*:}.tif" "$f"
    echo "rgb $f 16 1" >> manifest.txt
done
for f in *.tif; do
    "$IM" "$f" -depth 8 "rgb:$f.rgb"
done
rm -f picture.ppm
