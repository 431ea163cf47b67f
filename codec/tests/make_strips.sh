#!/usr/bin/env bash
# Makes the strip readers' RGB fixtures in folder $1: a 24 x 120 picture as
# uncompressed TIFF files written by ImageMagick with 16, 1 and all 120 rows a
# strip, in both byte orders, and planar copies of the 16-row ones by tiffcp.
# Beside each file ImageMagick's own reading of its pixels (<file>.rgb, R, G, B
# bytes).  manifest.txt lists "rgb <file> <rows a strip> <planar 0/1>".
# YCbCr files from the test kit's writer (units 1 x 1, 2 x 1, 2 x 2; chroma
# centred and co-sited), each read by tiffinfo -D and tiffdump without a
# complaint; libtiff's RGBA reading of the centred ones beside them.  They are
# listed as "ycc <file> <hFactor> <vFactor> <positioning>".
set -euo pipefail
writer=$(cd "$(dirname "$0")/../../testkit/generators" && pwd)/ycc_tiff.py

source "$(dirname "$0")/../../testkit/tools/fixture_setup.sh"
out=${1:?usage: make_strips.sh <folder>}
fixture_folder "$out"

find_imagemagick
require_tools tiffcp tiffinfo tiffdump tiff2rgba python3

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
for units in 1x1 2x1 2x2; do
    for pos in 1 2; do
        for order in II MM; do
            f=ycc_${units}_${pos}_${order}.tif
            python3 "$writer" "$f" 24 16 "${units%x*}" "${units#*x}" "$pos" "$order" 4
            tiffinfo -D "$f" > /dev/null 2> "$f.err" && [ ! -s "$f.err" ] || { echo "$f: tiffinfo:" >&2; cat "$f.err" >&2; exit 1; }
            tiffdump "$f" > /dev/null 2> "$f.err" && [ ! -s "$f.err" ] || { echo "$f: tiffdump:" >&2; cat "$f.err" >&2; exit 1; }
            rm -f "$f.err"
            if [ "$pos" = 1 ]; then
                # ImageMagick reads subsampled YCbCr strips wrongly by itself;
                # libtiff's RGBA reading (tiff2rgba) repeats the chroma of
                # each cell, and ImageMagick takes its pixels from there.
                tiff2rgba -n "$f" "$f.rgba.tif"
                "$IM" "$f.rgba.tif" -depth 8 "rgb:$f.rgb"
                rm -f "$f.rgba.tif"
            fi
            echo "ycc $f ${units%x*} ${units#*x} $pos" >> manifest.txt
        done
    done
done
rm -f picture.ppm
