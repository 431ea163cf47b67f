#!/usr/bin/env bash
# Screenshots of Vexlor.exe in the test installation, worked by the driver
# (testkit/driver) in a Wine desktop drawn by the X11 driver on a private
# Xvfb server, cut to the main window's client area and kept for a person to
# look at:
#
#   empty   started without a file: the preview's pane is plain 0x808080 in
#           its grey frame, under the caption bar
#
#   vexlor_screenshots.sh <program folder> <installation> <output folder>
#
# QVR_WINEXEC starts the Windows programs (cmake/Testing.cmake).  Ends with 77
# (skipped) where Xvfb or ImageMagick is missing.
set -euo pipefail
bin=$1
installation=$2
out=$3
# shellcheck source=../../../../testkit/xvfb/session.sh
source "${BASH_SOURCE%/*}/../../../../testkit/xvfb/session.sh"

# The driver's steps around one picture: start, wait for the window, report
# its rectangle, wait until the picture is taken, close with exit code 0.
# The driver's log goes to $log, the steps of the picture in between.
shoot() {
    local name=$1
    shift
    shot_begin "$out" "$name"
    log="$work/driver.log"
    local winlog
    winlog=$(windows_path "$log")
    cd "$installation"
    shot_start QVR_UNUSED "vexlor_$name" "$bin/qvrdriver.exe" \
        "log \"$winlog\"" \
        "reg-clear \"HKCU\\Software\\QUORIVAN\\DARVENTO EX\"" \
        "host-viewer ../qvrhoststandin.exe \"{cwd}\\viewer-shot-$name\"" \
        "limit 60" "$@" \
        "redraw" "rect \"$winready\"" "wait-gone \"$winready\"" \
        "limit 10" "close 0"
    shot_wait_ready 1
    read -r left top width height < <(tr -d '\r' <"$ready")
    shot_take
    if ! tail -n 1 "$log" 2>/dev/null | tr -d '\r' | grep -qx done; then
        echo "the driver failed:"
        cat "$log" 2>/dev/null || true
        status=1
    fi
    # The client area alone is kept.
    convert "$shot" -crop "${width}x${height}+${left}+${top}" +repage "$out/$name.client.png"
    mv "$out/$name.client.png" "$shot"
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
}

# A rectangle of the kept picture is one colour, `want` (0xRRGGBB).
plain() {
    local what=$1 x=$2 y=$3 w=$4 h=$5 want=$6 got
    got=$(convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -format \
        "%k %[fx:int(255*mean.r+0.5)] %[fx:int(255*mean.g+0.5)] %[fx:int(255*mean.b+0.5)]" info:)
    if [ "$got" != "1 $((want >> 16 & 255)) $((want >> 8 & 255)) $((want & 255))" ]; then
        echo "$what: colours and mean red, green, blue $got; expected plain $(printf '0x%06X' "$want")"
        status=1
    fi
}

# Some rectangle of the kept picture shows more than one colour.
drawn() {
    local what=$1 x=$2 y=$3 w=$4 h=$5 got
    got=$(convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -format "%k" info:)
    if [ "$got" -le 1 ]; then
        echo "$what: one colour only"
        status=1
    fi
}

# 1. Without a file: in the preview's place (8, 8) the caption bar over the
# pane, which is the ground inside a one-pixel frame of 0xA0A0A0 at (10, 37).
shoot empty "start Vexlor.exe" "window property 66EB1B9B-A229-45c6-BBC3-569E5B94D98A"
plain "the preview's pane" 11 38 420 420 0x808080
plain "the pane's frame, top" 10 37 420 1 0xA0A0A0
plain "the pane's frame, left" 10 37 1 420 0xA0A0A0
drawn "the caption" 12 12 100 14
drawn "the buttons" 300 8 150 24
# The settings panel draws its groups: the tone editor's curve area (from
# (728, 93)) is white between its dotted quarter lines.
plain "the tone editor's first grid cell" 731 96 30 30 0xFFFFFF
exit $status
