#!/usr/bin/env bash
# Makes the tool-made fixtures of the format layer's tests in folder $1:
# TIFF files from ImageMagick and tiffcp in both byte orders, Exif TIFF and
# JPEG files whose tags exiftool wrote (one with a thumbnail, one big-endian),
# and for each file the independent tools' listing of its directories:
#   <file>.tiffdump.txt   tiffdump -m 100000
#   <file>.exiftool.txt   exiftool -v3 (entries with the bytes of their values)
# manifest.txt names the files and what the test program expects of them.
set -euo pipefail

source "$(dirname "$0")/../../../testkit/tools/fixture_setup.sh"
out=${1:?usage: make_fixtures.sh <folder>}
fixture_folder "$out"
find_imagemagick
require_tools tiffcp tiffdump exiftool cjpeg

# ---- TIFF files: two pages each, so that the directory chain has a next link.
for order in lsb:II msb:MM; do
    "$IM" -size 6x4 gradient:red-blue -depth 8 -density 300 -set comment "a fixture" \
        \( -size 3x2 xc:green \) -define tiff:endian="${order%%:*}" "im_${order##*:}.tif"
done
# tiffcp rewrites them in the other order, one row a strip (arrays of offsets).
tiffcp -B -r 1 im_II.tif cp_MM.tif
tiffcp -L -r 1 im_MM.tif cp_II.tif

# ---- Exif tags as exiftool writes them, covering the field types it uses.
exif_tags=(
    -Make=Quorivan -Model="KV712502" -Software="fixture maker" -Artist="Pat"
    -DateTimeOriginal="2024:05:06 07:08:09" -ExposureTime=1/125 -FNumber=2.8 -ISO=200
    -ExposureCompensation=-1/3 -BrightnessValue=-1.5 -SubjectArea="10 20 30 40"
    -UserComment="a comment that is long enough to need its own place in the file"
    -LensInfo="18 55 3.5 5.6" -ImageUniqueID=0123456789abcdef0123456789abcdef
    -GPSLatitude=12.5 -GPSLatitudeRef=N -GPSAltitude=120.5 -InteropIndex=R98
)
exiftool -q -o exif_MM.tif "${exif_tags[@]}" cp_MM.tif
exiftool -q -o exif_II.tif "${exif_tags[@]}" cp_II.tif

# ---- JPEG files from cjpeg; exiftool adds the Exif block and a thumbnail.
"$IM" -size 32x24 gradient:yellow-navy ppm:picture.ppm
"$IM" -size 8x6 xc:red ppm:thumb.ppm
cjpeg -quality 85 picture.ppm > plain.jpg
cjpeg thumb.ppm > thumb.jpg
exiftool -q -o exif_II.jpg -ExifByteOrder=II "${exif_tags[@]}" "-ThumbnailImage<=thumb.jpg" plain.jpg
exiftool -q -o exif_MM.jpg -ExifByteOrder=MM "${exif_tags[@]}" plain.jpg
cjpeg -progressive picture.ppm > progressive_plain.jpg
exiftool -q -o progressive.jpg "${exif_tags[@]}" progressive_plain.jpg
rm -f picture.ppm thumb.ppm thumb.jpg progressive_plain.jpg

# ---- the tools' listings
for f in im_II.tif im_MM.tif cp_II.tif cp_MM.tif exif_II.tif exif_MM.tif; do
    tiffdump -m 100000 "$f" > "$f.tiffdump.txt"
done
for f in exif_II.tif exif_MM.tif exif_II.jpg exif_MM.jpg; do
    exiftool -v3 "$f" > "$f.exiftool.txt"
done

cat > manifest.txt <<'LIST'
tiff im_II.tif
tiff im_MM.tif
tiff cp_II.tif
tiff cp_MM.tif
tiff-exif exif_II.tif
tiff-exif exif_MM.tif
jpeg exif_II.jpg
jpeg exif_MM.jpg
jpeg-status progressive.jpg 1300
jpeg-status plain.jpg 1100
LIST
