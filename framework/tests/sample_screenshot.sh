#!/usr/bin/env bash
# A screenshot of `fwsample /window`, `/wrappers` or `/scroll` in a Wine desktop
# drawn by the X11 driver on a private Xvfb server, kept for a person to look
# at, and a check of a few pixels:
#   window     the root's colour and its frame's inside the client area the
#              sample reports
#   wrappers   at the rectangles the sample reports: the margin and the
#              patch behind it, the grey frame's ring on all four sides, the
#              etched lines of the titled frame and panel, and the status
#              bar below the bar frame's patch
#   scroll     in the native wrapper's client area and in the dialog item's:
#              two cells of the grid whose colours show the origin (50, 30)
#
#   sample_screenshot.sh window|wrappers|scroll <program folder> <output folder>
#   sample_screenshot.sh <mode> <program folder> <output folder> <program> <checks>
#
# The second form shoots another sample program the same way (started with
# /<mode>, the same ready file) and sources the bash file <checks> for its
# pixel checks, which can use `expect`, `differ`, `cell` and $left/$top.
#
# QVR_WINEXEC starts the Windows program (cmake/Testing.cmake).  Ends with 77
# (skipped) where Xvfb or ImageMagick is missing.
set -euo pipefail
mode=$1
bin=$2
out=$3
program=${4:-fwsample}
checks=${5:-}
# shellcheck source=../../testkit/xvfb/session.sh
source "${BASH_SOURCE%/*}/../../testkit/xvfb/session.sh"
shot_begin "$out" "${program}_$mode"
shot_start FWSAMPLE_READY "$program" "$bin/$program.exe" "/$mode"
# The sample writes the ready file once it has painted; it closes its window
# when the file is gone again.
shot_wait_ready
read -r left top width height < <(tr -d '\r' <"$ready")
cells=$(tail -n +2 "$ready" | tr -d '\r')
shot_take

cell() { awk -v kind="$1" '$1 == kind { print $2, $3, $4, $5 }' <<<"$cells"; }
if [ -n "$checks" ]; then
    # shellcheck source=/dev/null
    source "$checks"
    exit $status
fi
case $mode in
window)
    # The root's colour near the client area's corner and centre; the frame's
    # line 40 pixels in from the left edge (4 pixels wide).
    root="srgb(46,111,176)"
    frame="srgb(242,194,48)"
    expect "root" $((left + 10)) $((top + 10)) "$root"
    expect "root" $((left + width / 2)) $((top + height / 2)) "$root"
    expect "frame" $((left + 41)) $((top + height / 2)) "$frame"
    expect "frame" $((left + width / 2)) $((top + 41)) "$frame"
    ;;
wrappers)
    root="srgb(46,111,176)"
    for kind in margin sunken grey titled panel bars; do
        [ -n "$(cell $kind)" ] || { echo "no $kind wrapper reported"; exit 1; }
    done
    board="srgb(220,228,236)"
    read -r l t r b <<<"$(cell margin)"
    expect "margin" $((left + l + 6)) $((top + (t + b) / 2)) "$board"
    expect "margin's patch" $((left + l + 14)) $((top + (t + b) / 2)) "$root"
    read -r l t r b <<<"$(cell grey)"
    grey="srgb(160,160,160)"
    expect "grey ring" $((left + l)) $((top + (t + b) / 2)) "$grey"
    expect "grey ring" $((left + r - 1)) $((top + (t + b) / 2)) "$grey"
    expect "grey ring" $((left + (l + r) / 2)) $((top + t)) "$grey"
    expect "grey ring" $((left + (l + r) / 2)) $((top + b - 1)) "$grey"
    expect "grey frame's patch" $((left + (l + r) / 2)) $((top + (t + b) / 2)) "$root"
    read -r l t r b <<<"$(cell titled)"
    expect "titled frame's dark line" $((left + r - 20)) $((top + t + 4)) "srgb(128,128,128)"
    expect "titled frame's light line" $((left + r - 20)) $((top + t + 5)) "srgb(255,255,255)"
    expect "beside the titled frame" $((left + r + 2)) $((top + (t + b) / 2)) "$board"
    read -r l t r b <<<"$(cell panel)"
    expect "titled panel's dark line" $((left + r - 20)) $((top + t + 4)) "srgb(100,100,100)"
    expect "titled panel's light line" $((left + r - 20)) $((top + t + 5)) "srgb(180,180,180)"
    read -r l t r b <<<"$(cell bars)"
    differ "status bar" $((left + (l + r) / 2)) $((top + b - 3)) "$root" "$board"
    ;;
scroll)
    # Cells are 40 pixels, coloured by the parity of column + row.  With the
    # origin at (50, 30), the area's (20, 40) shows content (70, 70), cell
    # (1, 1), and (60, 40) content (110, 70), cell (2, 1); unscrolled, both
    # colours would be the other way round.
    even="srgb(216,232,248)"
    odd="srgb(48,96,160)"
    read -r _ dl dt dw dh <<<"$(awk '$1 == "dialog"' <<<"$cells")"
    [ -n "${dh:-}" ] || { echo "no dialog item reported"; exit 1; }
    for area in "frame $left $top" "dialog $dl $dt"; do
        read -r what x y <<<"$area"
        expect "$what: cell (1,1)" $((x + 20)) $((y + 40)) "$even"
        expect "$what: cell (2,1)" $((x + 60)) $((y + 40)) "$odd"
    done
    ;;
esac
exit $status
