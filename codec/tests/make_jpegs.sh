#!/usr/bin/env bash
# Makes the JPEG decoder's fixtures in folder $1 from ImageMagick pictures (a
# noisy gradient and a flat dark grey) with cjpeg and jpegtran: samplings
# 1x1, 2x1, 1x2, 2x2 and grey at several sizes, quality 50; quality 100,
# optimised tables and restarts every MCU (cjpeg) and every two (jpegtran)
# at two sizes.  Beside each file djpeg's readings with the accurate integer
# DCT: <file>.pgm the luma (colour files through jpegtran -grayscale, which
# keeps the luma coefficients) and <file>.ppm the RGB pixels without fancy
# upsampling.  manifest.txt lists "<file> <width> <height> <flat value or -1>".
# progressive.jpg is a progressive copy of one of them.
set -euo pipefail
source "$(dirname "$0")/../../testkit/tools/fixture_setup.sh"
out=${1:?usage: make_jpegs.sh <folder>}
fixture_folder "$out"

find_imagemagick
require_tools cjpeg djpeg jpegtran

: > manifest.txt
add() {   # file width height flat
    local f=$1
    case $f in
        grey*) djpeg -dct int -pnm "$f" > "$f.pgm" ;;
        *) jpegtran -grayscale "$f" | djpeg -dct int -pnm > "$f.pgm" ;;
    esac
    djpeg -dct int -nosmooth -pnm "$f" > "$f.ppm"
    echo "$f $2 $3 $4" >> manifest.txt
}
for size in 1x1 8x8 16x16 17x9 33x17 127x65; do
    w=${size%x*} h=${size#*x}
    "$IM" -size "$size" gradient:orange-teal -seed 31 -attenuate 0.5 +noise Random -depth 8 ppm:noisy_$size.ppm
    "$IM" -size "$size" xc:'rgb(37,37,37)' -depth 8 ppm:flat_$size.ppm
    for s in 1x1 2x1 1x2 2x2; do
        cjpeg -quality 50 -sample "$s" -outfile "s${s}_$size.jpg" noisy_$size.ppm
        add "s${s}_$size.jpg" "$w" "$h" -1
    done
    cjpeg -quality 50 -grayscale -outfile "grey_$size.jpg" noisy_$size.ppm
    add "grey_$size.jpg" "$w" "$h" -1
    cjpeg -quality 75 -grayscale -outfile "greyflat_$size.jpg" flat_$size.ppm
    add "greyflat_$size.jpg" "$w" "$h" 37
    case $size in 33x17|127x65) ;; *) continue ;; esac
    for s in 1x1 2x1 1x2 2x2; do
        cjpeg -quality 100 -sample "$s" -outfile "q100_${s}_$size.jpg" noisy_$size.ppm
        add "q100_${s}_$size.jpg" "$w" "$h" -1
        cjpeg -quality 50 -optimize -sample "$s" -outfile "opt_${s}_$size.jpg" noisy_$size.ppm
        add "opt_${s}_$size.jpg" "$w" "$h" -1
        cjpeg -quality 50 -restart 1B -sample "$s" -outfile "rst1_${s}_$size.jpg" noisy_$size.ppm
        add "rst1_${s}_$size.jpg" "$w" "$h" -1
        jpegtran -restart 2B -outfile "rst2_${s}_$size.jpg" "s${s}_$size.jpg"
        add "rst2_${s}_$size.jpg" "$w" "$h" -1
    done
    cjpeg -quality 50 -restart 1B -grayscale -outfile "rst1_grey_$size.jpg" noisy_$size.ppm
    add "rst1_grey_$size.jpg" "$w" "$h" -1
done
jpegtran -progressive -outfile progressive.jpg s2x2_33x17.jpg
rm -f noisy_*.ppm flat_*.ppm
