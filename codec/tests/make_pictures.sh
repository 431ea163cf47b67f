#!/usr/bin/env bash
# Makes the codec tests' pictures in folder $1: a 7 x 5 picture of random
# pixels (picture.ppm) and ImageMagick's clockwise turns of it by 90, 180 and
# 270 degrees (rotate_90.ppm ...), all binary PPM files.
set -euo pipefail

source "$(dirname "$0")/../../testkit/tools/fixture_setup.sh"
out=${1:?usage: make_pictures.sh <folder>}
fixture_folder "$out"

find_imagemagick

"$IM" -size 7x5 xc:gray -seed 29 +noise Random -depth 8 ppm:picture.ppm
for angle in 90 180 270; do
    "$IM" picture.ppm -rotate "$angle" -depth 8 "ppm:rotate_$angle.ppm"
done
