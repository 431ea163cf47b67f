#!/usr/bin/env bash
# A screenshot of the converter's main window as the model's start-up builds
# it (`vexlorwindow`, a grey root view in place of the views), in a Wine
# desktop drawn by the X11 driver on a private Xvfb server, kept for a person
# to look at; checks that the client area measures 904 x 679 and that the
# status bar's first pane shows its text.
#
#   mainwindow_screenshot.sh <program folder> <output folder>
#
# QVR_WINEXEC starts the Windows program (cmake/Testing.cmake).  Ends with 77
# (skipped) where Xvfb or ImageMagick is missing.
set -euo pipefail
bin=$1
out=$2
# shellcheck source=../../../testkit/xvfb/session.sh
source "${BASH_SOURCE%/*}/../../../testkit/xvfb/session.sh"
shot_begin "$out" converter_main_window
shot_start VEXLOR_READY vexlorwindow "$bin/vexlorwindow.exe"
shot_wait_ready 2
{ read -r left top width height; read -r pl pt pr pb; } < <(tr -d '\r' <"$ready")
shot_take

if [ "$width" != 904 ] || [ "$height" != 679 ]; then
    echo "client area ${width} x ${height}, expected 904 x 679"
    status=1
fi
# The root view's grey in the middle of the client area.
expect "root view" $((left + width / 2)) $((top + height / 3)) "srgb(128,128,128)"
# The first pane holds the start-up text: more than one colour.
colours=$(convert "$shot" -crop "$((pr - pl - 4))x$((pb - pt - 2))+$((left + pl + 2))+$((top + pt + 1))" +repage \
    -format "%k" info:)
if [ "$colours" -lt 2 ]; then
    echo "no text in the status bar's first pane"
    status=1
fi
exit $status
