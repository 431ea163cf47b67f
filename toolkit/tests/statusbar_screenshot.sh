#!/usr/bin/env bash
# A screenshot of `tkstatus` (a window whose status bar shows two texts and a
# half gauge) in a Wine desktop drawn by the X11 driver on a private Xvfb
# server, kept for a person to look at, and a check of its pixels: the left
# half of the gauge in the active-caption colour, the right half in the
# button face, ink in the first text pane.
#
#   statusbar_screenshot.sh <program folder> <output folder>
#
# QVR_WINEXEC starts the Windows program (cmake/Testing.cmake).  Ends with 77
# (skipped) where Xvfb or ImageMagick is missing.
set -euo pipefail
bin=$1
out=$2
# shellcheck source=../../testkit/xvfb/session.sh
source "${BASH_SOURCE%/*}/../../testkit/xvfb/session.sh"
shot_begin "$out" toolkit_statusbar
shot_start TKSAMPLE_READY tkstatus "$bin/tkstatus.exe"
# The sample writes the ready file once it has painted; it ends when the file
# is gone again.
shot_wait_ready 4
{ read -r left top; read -r tl tt tr tb; read -r gl gt gr gb; read -r face caption; } < <(tr -d '\r' <"$ready")
shot_take

# Inside the gauge part, away from its edges (the control draws a border).
midy=$(((gt + gb) / 2))
width=$((gr - gl))
expect "gauge, filled half" $((left + gl + width / 4)) $((top + midy)) "$(srgb "$caption")"
expect "gauge, empty half" $((left + gl + width * 3 / 4)) $((top + midy)) "$(srgb "$face")"
# The first pane holds its text: more than one colour.
colours=$(convert "$shot" -crop "$((tr - tl - 4))x$((tb - tt - 2))+$((left + tl + 2))+$((top + tt + 1))" +repage \
    -format "%k" info:)
if [ "$colours" -lt 2 ]; then
    echo "no text in the first pane"
    status=1
fi
exit $status
