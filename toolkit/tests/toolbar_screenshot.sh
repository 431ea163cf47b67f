#!/usr/bin/env bash
# A screenshot of tksample (an etched tool bar of image buttons over a scaled
# picture) in a Wine desktop drawn by the X11 driver on a private Xvfb server,
# kept for a person to look at, and a check of a few pixels: the etched line,
# each button's picture for its state (normal, selected, disabled, normal)
# and both halves of the picture.
#
#   toolbar_screenshot.sh <program folder> <output folder>
#
# QVR_WINEXEC starts the Windows program (cmake/Testing.cmake).  Ends with 77
# (skipped) where Xvfb or ImageMagick is missing.
set -euo pipefail
bin=$1
out=$2
# shellcheck source=../../testkit/xvfb/session.sh
source "${BASH_SOURCE%/*}/../../testkit/xvfb/session.sh"
shot_begin "$out" tksample_toolbar
shot_start TKSAMPLE_READY tksample "$bin/tksample.exe"
# The sample writes the ready file once it has painted; it closes its window
# when the file is gone again.
shot_wait_ready
read -r left top width height < <(tr -d '\r' <"$ready")
lines=$(tail -n +2 "$ready" | tr -d '\r')
shot_take

rect() { awk -v kind="$1" -v id="${2:-}" '$1 == kind && (id == "" || $2 == id) { print $(NF-3), $(NF-2), $(NF-1), $NF }' <<<"$lines"; }

# The etched line in the desktop's shadow and highlight colours (the theme's
# own): darker than the bar's face on the top row, lighter on the next.
grey() { pixel "$1" "$2" | sed 's/[^0-9,]//g' | awk -F, '{ print $1 + $2 + $3 }'; }
shadow=$(grey $((left + width - 5)) $((top)))
highlight=$(grey $((left + width - 5)) $((top + 1)))
face=$(grey $((left + width - 5)) $((top + 2)))
if ! [ "$shadow" -lt "$face" ] || ! [ "$highlight" -gt "$shadow" ]; then
    echo "no etched line: rows $shadow, $highlight over a face of $face"
    status=1
fi
for entry in "201 srgb(46,111,176)" "202 srgb(242,194,48)" "203 srgb(154,154,154)" "204 srgb(46,111,176)"; do
    read -r id want <<<"$entry"
    r=$(rect button "$id")
    [ -n "$r" ] || { echo "no button $id reported"; exit 1; }
    read -r l t rr b <<<"$r"
    expect "button $id" $((left + (l + rr) / 2)) $((top + (t + b) / 2)) "$want"
    expect "button $id's ring" $((left + l)) $((top + t)) "srgb(48,48,48)"
done
read -r l t rr b <<<"$(rect picture)"
expect "the picture's left half" $((left + l + 5)) $((top + (t + b) / 2)) "srgb(192,48,32)"
expect "the picture's right half" $((left + rr - 5)) $((top + (t + b) / 2)) "srgb(32,160,64)"
exit $status
