#!/usr/bin/env bash
# Makes the codec tests' pictures in folder $1: a 7 x 5 picture of random
# pixels (picture.ppm) and ImageMagick's clockwise turns of it by 90, 180 and
# 270 degrees (rotate_90.ppm ...), all binary PPM files.
set -euo pipefail

out=${1:?usage: make_pictures.sh <folder>}
rm -rf "$out"
mkdir -p "$out"
cd "$out"

IM=
for c in /usr/bin/convert-im6.q16 /usr/bin/convert /usr/bin/magick convert; do
    if command -v "$c" >/dev/null 2>&1; then IM=$c; break; fi
done
[ -n "$IM" ] || { echo "ImageMagick's convert is missing" >&2; exit 1; }

"$IM" -size 7x5 xc:gray -seed 29 +noise Random -depth 8 ppm:picture.ppm
for angle in 90 180 270; do
    "$IM" picture.ppm -rotate "$angle" -depth 8 "ppm:rotate_$angle.ppm"
done
