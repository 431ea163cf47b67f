#!/usr/bin/env bash
# Makes Exif JPEGs with tags of every kind the full preset copies, written by
# exiftool in both byte orders, in folder $1: rich_II.jpg (one ISO value,
# SubjectArea of 2) and rich_MM.jpg (three ISO values, SubjectArea of 4), each
# with ShutterSpeedValue, UserComment, GPS and Interop, and beside each
# <file>.exiftool.txt, exiftool -v3's listing.
set -euo pipefail
source "$(dirname "$0")/../../../testkit/tools/fixture_setup.sh"
out=${1:?usage: make_exif_rich.sh <folder>}
fixture_folder "$out"
find_imagemagick
require_tools cjpeg exiftool

"$IM" -size 16x8 gradient:red-blue -depth 8 ppm:picture.ppm
cjpeg picture.ppm > plain.jpg
common=(-Make=QUORIVAN -Model=RT-8 -ShutterSpeedValue=1/60 -FNumber=2.8 -ExposureTime=1/60
    "-DateTimeOriginal=2021:02:03 04:05:06" "-UserComment=a comment" -XResolution=300 -YResolution=300
    -ResolutionUnit=inches -GPSVersionID=2.2.0.0 -GPSLatitudeRef=N -GPSLatitude=35.6687 -GPSAltitude=123.4
    -GPSTimeStamp=12:30:15 -GPSProcessingMethod=GPS -InteropIndex=R98 -InteropVersion=0100)
exiftool -q -o rich_II.jpg -ExifByteOrder=II "${common[@]}" -ISO=200 "-SubjectArea=10 20" plain.jpg
exiftool -q -o rich_MM.jpg -ExifByteOrder=MM "${common[@]}" "-ISO=100 200 400" "-SubjectArea=10 20 30 40" plain.jpg
for f in rich_II.jpg rich_MM.jpg; do
    exiftool -v3 "$f" > "$f.exiftool.txt"
done
rm -f picture.ppm plain.jpg
