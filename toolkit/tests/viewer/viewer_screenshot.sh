#!/usr/bin/env bash
# A screenshot of `tkviewer` (the internal viewer's window: a picture of two
# flat halves with a round blue overlay waiting, a selection marquee, a tool
# bar with two buttons and a status bar) in a Wine desktop drawn by the X11
# driver on a private Xvfb server, kept for a person to look at, and a check
# of its pixels: the picture's halves, the overlay's preview, the picture
# beside the disc inside the overlay's box, the marquee's handle, the title
# with the zoom.
#
#   viewer_screenshot.sh <program folder> <output folder>
#
# QVR_WINEXEC starts the Windows program (cmake/Testing.cmake).  Ends with 77
# (skipped) where Xvfb or ImageMagick is missing.
set -euo pipefail
bin=$1
out=$2
# shellcheck source=../../../testkit/xvfb/session.sh
source "${BASH_SOURCE%/*}/../../../testkit/xvfb/session.sh"
shot_begin "$out" toolkit_internal_viewer
shot_start TKSAMPLE_READY tkviewer "$bin/tkviewer.exe"
shot_read_checks
shot_take

seen=""
while read -r what x y colour; do
    case $what in
    title)
        case "$x $y $colour" in
        "PICT0001.JPG - "*%) ;;
        *) echo "title: $x $y $colour"; status=1 ;;
        esac
        ;;
    *) seen="$seen $what"; expect "$what" "$x" "$y" "$(srgb "$colour")" ;;
    esac
done <<<"$checks"
for want in picture overlay beside-the-disc handle-frame; do
    case "$seen " in
    *" $want "*) ;;
    *) echo "$want is not in view"; status=1 ;;
    esac
done
exit $status
