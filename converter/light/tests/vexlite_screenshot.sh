#!/usr/bin/env bash
# A screenshot of vexlite started without documents (by `vexliteshot`, which
# reports where the window's parts are), in a Wine desktop drawn by the X11
# driver on a private Xvfb server, kept for a person to look at; checks the
# client extent, the button-face margins, the queue's white ground, the
# button's place and the status bar.
#
#   vexlite_screenshot.sh <program folder> <output folder>
#
# QVR_WINEXEC starts the Windows program (cmake/Testing.cmake).  Ends with 77
# (skipped) where Xvfb or ImageMagick is missing.
set -euo pipefail
bin=$1
out=$2
# shellcheck source=../../../testkit/xvfb/session.sh
source "${BASH_SOURCE%/*}/../../../testkit/xvfb/session.sh"
shot_begin "$out" vexlite_window
shot_start VEXLITE_READY vexlite "$bin/vexliteshot.exe" "$(windows_path "$bin/vexlite.exe")"
shot_read_checks
shot_take

# "name left top right bottom" of the first line starting with `name`.
part() { awk -v n="$1" '$1 == n { print $2, $3, $4, $5; exit }' <<<"$checks"; }
read -r left top width height < <(part client)
face=$(srgb "$(awk '$1 == "face" { print $2 }' <<<"$checks")")
white=$(srgb "$(awk '$1 == "window" { print $2 }' <<<"$checks")")

if [ "$width" != 640 ] || [ "$height" != 276 ]; then
    echo "client area ${width} x ${height}, expected 640 x 276"
    status=1
fi

# The status bar along the bottom, its three parts ending 340 and 150 pixels
# before the right edge and at it: the gauge part is the face colour, the
# first part shows the start-up text.
read -r bl bt br bb < <(part msctls_statusbar32)
if [ "$bl" != 0 ] || [ "$br" != 640 ] || [ "$bb" != 276 ]; then
    echo "status bar at $bl $bt $br $bb"
    status=1
fi
expect "status bar gauge" $((left + 640 - 75)) $((top + (bt + bb) / 2)) "$face"
colours=$(convert "$shot" -crop "$((640 - 340 - 8))x$((bb - bt - 6))+$((left + 4))+$((top + bt + 3))" +repage -format "%k" info:)
if [ "$colours" -lt 2 ]; then
    echo "no text in the status bar's first part"
    status=1
fi

# The main view above it (640 x the rest, H high): button-face ground, the
# queue from (8, 8) to 12 from the right and 38 from the bottom with its
# edge, its button-face header line and its white ground with grid lines,
# the single button 20 from the right and 8 from the bottom, 200 wide.
view=$bt
if [ -z "$(part Button)" ]; then
    echo "no Convert all button in the window"
    exit 1
fi
read -r kl kt kr kb < <(part Button)
if [ "$kl $kt $kr" != "420 $((view - 28)) 620" ]; then
    echo "button at $kl $kt $kr $kb, expected 420 $((view - 28)) 620 $((view - 8))"
    status=1
fi
expect "margin top left" $((left + 3)) $((top + 3)) "$face"
expect "margin right" $((left + 634)) $((top + view / 2)) "$face"
expect "margin left of the button" $((left + 200)) $((top + view - 14)) "$face"
differ "queue edge" $((left + 8)) $((top + view / 2)) "$face" "$white"
expect "queue header" $((left + 40)) $((top + 18)) "$face"
ground=$(convert "$shot" -crop "380x160+$((left + 20))+$((top + 40))" +repage -format "%c" histogram:info: |
    sort -rn | awk 'NR == 1 { print $2 }' | tr -d ' ')
if [ "srgb$ground" != "$white" ]; then
    echo "queue ground $ground, expected $white"
    status=1
fi
colours=$(convert "$shot" -crop "380x160+$((left + 20))+$((top + 40))" +repage -format "%k" info:)
if [ "$colours" -lt 2 ]; then
    echo "no grid lines in the queue"
    status=1
fi
differ "button edge" $((left + kl)) $((top + (kt + kb) / 2)) "$face"
exit $status
