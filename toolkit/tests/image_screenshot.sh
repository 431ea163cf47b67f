#!/usr/bin/env bash
# A screenshot of `tkimage` (a window whose image view shows a picture of four
# flat quarters at 200% with a selection marquee, over a status bar) in a
# Wine desktop drawn by the X11 driver on a private Xvfb server, kept for a
# person to look at, and a check of its pixels: each quarter in its colour,
# the marquee's top-left handle framed and filled, the title with the zoom.
#
#   image_screenshot.sh <program folder> <output folder>
#
# QVR_WINEXEC starts the Windows program (cmake/Testing.cmake).  Ends with 77
# (skipped) where Xvfb or ImageMagick is missing.
set -euo pipefail
bin=$1
out=$2
# shellcheck source=../../testkit/xvfb/session.sh
source "${BASH_SOURCE%/*}/../../testkit/xvfb/session.sh"
shot_begin "$out" toolkit_image_view
shot_start TKSAMPLE_READY tkimage "$bin/tkimage.exe"
shot_read_checks
shot_take

pictures=0
while read -r what x y colour; do
    case $what in
    title)
        if [ "$x $y $colour" != "Quarters - 200%" ]; then
            echo "title: $x $y $colour"
            status=1
        fi
        ;;
    picture) pictures=$((pictures + 1)); expect "$what" "$x" "$y" "$(srgb "$colour")" ;;
    *) expect "$what" "$x" "$y" "$(srgb "$colour")" ;;
    esac
done <<<"$checks"
if [ "$pictures" -lt 4 ]; then
    echo "only $pictures of the picture's points are in view"
    status=1
fi
exit $status
