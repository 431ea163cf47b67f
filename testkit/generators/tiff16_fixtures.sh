#!/usr/bin/env bash
# Makes the 16-bit TIFF reader's fixtures in folder $1, all written by
# ImageMagick:
#   rgb16_le.tif   23 x 7 noisy gradient, 16-bit RGB, little-endian, strips of 3 rows
#   rgb16_be.tif   the same picture big-endian in one strip
#   rgb16_w1.tif   1 x 5, 16-bit RGB (rows of one pixel)
#   rgb8.tif       an 8-bit RGB TIFF (not a 16-bit file)
#   gray16.tif     a 16-bit grey TIFF (not an RGB file)
# Beside each 16-bit RGB file <name>.ppm holds ImageMagick's 8-bit reading of it.
set -euo pipefail
source "$(dirname "$0")/../tools/fixture_setup.sh"
out=${1:?usage: tiff16_fixtures.sh <folder>}
fixture_folder "$out"
find_imagemagick

"$IM" -size 23x7 gradient:yellow-navy -seed 3 -attenuate 0.5 +noise Random -alpha off -depth 16 ppm:picture.ppm
"$IM" picture.ppm -alpha off -depth 16 -compress none -define tiff:endian=lsb -define tiff:rows-per-strip=3 rgb16_le.tif
"$IM" picture.ppm -alpha off -depth 16 -compress none -define tiff:endian=msb -define tiff:rows-per-strip=7 rgb16_be.tif
"$IM" -size 1x5 gradient:red-cyan -alpha off -depth 16 -compress none rgb16_w1.tif
"$IM" picture.ppm -alpha off -depth 8 -compress none rgb8.tif
"$IM" picture.ppm -colorspace gray -alpha off -depth 16 -compress none gray16.tif
for f in rgb16_le rgb16_be rgb16_w1; do
    "$IM" "$f.tif" -depth 8 "ppm:$f.ppm"
done
rm -f picture.ppm
