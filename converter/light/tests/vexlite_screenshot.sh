#!/usr/bin/env bash
# Screenshots of vexlite in a Wine desktop drawn by the X11 driver on a
# private Xvfb server, kept for a person to look at:
#
#   vexlite_window     started without documents (by `vexliteshot`, which
#                      reports where the window's parts are): the client
#                      extent, the button-face margins, the queue's white
#                      ground, the button's place and the status bar
#   vexlite_queued     started by the driver (testkit/driver) beside RD0ADF36
#                      with the sample's raw file, once "Convert all" is
#                      enabled: the queue's row shows the file in its first
#                      column and nothing in its second, the button's text is
#                      drawn dark (enabled)
#   vexlite_converted  the same after "Convert all" has written A_1.TIF: the
#                      row's second column shows the output's name, the
#                      status bar shows other text than before and its gauge
#                      is empty
#
#   vexlite_screenshot.sh <program folder> <sample folder> <output folder> [slow]
#
# With "slow" the driven pictures are taken with every development slow: the
# slow development library (testkit/standins/slowdevlib) is laid as
# RD0ADF36.DLL, in front of the real one laid as RDSLOWRL.DLL with the
# parameter and language files under that name too.
#
# QVR_WINEXEC starts the Windows program (cmake/Testing.cmake).  Ends with 77
# (skipped) where Xvfb or ImageMagick is missing.
set -euo pipefail
bin=$1
sample=$2
out=$3
slow=${4:-}
# shellcheck source=../../../testkit/xvfb/session.sh
source "${BASH_SOURCE%/*}/../../../testkit/xvfb/session.sh"
# Each start of vexlite waits first until no suite program of an earlier test
# or picture is left (one may still be ending): vexlite would hand over to it
# or show its busy message, and no window would come.
settled() {
    if ! "$QVR_WINEXEC" "$bin/vexliteshot.exe" --settled; then
        echo "a light edition or a program holding the suite's busy lock still runs"
        exit 1
    fi
}
settled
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
# The header's ground right of the first column's caption.
expect "queue header" $((left + 300)) $((top + 18)) "$face"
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
kill "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
rm -rf "$work"

# The driver's steps around one picture of vexlite started with A.QVR beside
# RD0ADF36 and the sample's parameter and language files: start, wait for the
# window and for "Convert all", the steps given (from the program folder,
# {cwd} in them), report the client area, wait
# until the picture is taken, close with exit code 0.  The picture kept is the
# client area alone.
shoot() {
    local name=$1 program
    shift
    settled
    shot_begin "$out" "$name"
    program=$work/program
    mkdir -p "$program"
    cp "$bin/vexlite.exe" "$bin/RD0ADF36.DLL" "$sample/RD0ADF36.QCP" "$sample/RD0ADF36.QCL" "$program/"
    if [ "$slow" = slow ]; then
        mv "$program/RD0ADF36.DLL" "$program/RDSLOWRL.DLL"
        cp "$bin/standins/SlowDevLibrary.DLL" "$program/RD0ADF36.DLL"
        cp "$sample/RD0ADF36.QCP" "$program/RDSLOWRL.QCP"
        cp "$sample/RD0ADF36.QCL" "$program/RDSLOWRL.QCL"
    fi
    cp "$sample/SAMPLE.QVR" "$program/A.QVR"
    log=$work/driver.log
    # The driver starts vexlite from the program folder.
    cd "$program"
    shot_start QVR_UNUSED "$name" "$bin/qvrdriver.exe" \
        "log \"$(windows_path "$log")\"" \
        "reg-clear \"HKCU\\Software\\QUORIVAN\\DARVENTO EX\"" \
        "limit 60" \
        "start vexlite.exe \"{cwd}\\A.QVR\"" \
        "window property 4B4E04F0-172D-30e8-50D0-63C7E65B649C" \
        "wait-enabled 1371 1" "expect-caption 1371 \"Convert all\"" "$@" \
        "redraw" "rect \"$winready\"" "wait-gone \"$winready\"" \
        "limit 10" "close 0"
    cd - >/dev/null
    shot_wait_ready 1
    read -r left top width height <<<"$(tr -d '\r' <"$ready")"
    shot_take
    # The client area alone is kept.
    shot_end "$log" "$left" "$top" "$width" "$height"
}

# The darkest grey (0-255) of a rectangle of the kept picture.
darkest() {
    convert "$shot" -crop "${3}x${4}+${1}+${2}" +repage -colorspace gray -format "%[fx:int(255*minima+0.5)]" info:
}
# A rectangle shows dark text strokes (some pixel darker than 64).
inked() {
    local got
    got=$(darkest "$2" "$3" "$4" "$5")
    if [ "$got" -ge 64 ]; then
        echo "$1: no dark text in ($2,$3) ${4}x${5} (darkest grey $got)"
        status=1
    fi
}
# A rectangle of the kept picture is the one colour `want` (0xRRGGBB).
plain() {
    local want=$6 got
    got=$(convert "$shot" -crop "${4}x${5}+${2}+${3}" +repage -format \
        "%k %[fx:int(255*mean.r+0.5)] %[fx:int(255*mean.g+0.5)] %[fx:int(255*mean.b+0.5)]" info:)
    if [ "$got" != "1 $((want >> 16 & 255)) $((want >> 8 & 255)) $((want & 255))" ]; then
        echo "$1: colours and mean red, green, blue $got; expected plain $(printf '0x%06X' "$want")"
        status=1
    fi
}

# The queue inside its 2-pixel sunken edge at (8, 8): the caption bar 16 high,
# the second column from 68 % of the inner width, the first row under the bar.
inner=$((640 - 8 - 12 - 4))
second=$((10 + inner * 68 / 100))
row=$((10 + 16))
shoot vexlite_queued
inked "the queued file's name in the first column" 14 "$row" 200 14
plain "the second column before the conversion" $((second + 4)) "$row" 150 14 "$(awk '$1 == "window" { print $2 }' <<<"$checks")"
inked "the enabled button's text" $((kl + 40)) $((kt + 3)) 120 $((kb - kt - 6))
# The status bar's first part, to be told from its text after the conversion.
status_part="$((640 - 340 - 8))x$((bb - bt - 6))+4+$((bt + 3))"
before=$(convert "$shot" -crop "$status_part" +repage -format "%#" info:)

shoot vexlite_converted "click 1371" "wait-file \"{cwd}\\A_1.TIF\"" "wait-enabled 1371 0" \
    "expect-caption 1371 \"Convert all\""
inked "the queued file's name after the conversion" 14 "$row" 200 14
inked "the output's name in the second column" $((second + 4)) "$row" 150 14
# The run has ended: the status bar's gauge (its last part, 150 wide) is empty.
plain "the status bar's gauge after the conversion" $((640 - 150 + 4)) $((bt + 4)) 140 $((bb - bt - 8)) \
    "$(awk '$1 == "face" { print $2 }' <<<"$checks")"
colours=$(convert "$shot" -crop "$status_part" +repage -format "%k" info:)
if [ "$colours" -lt 2 ]; then
    echo "no text in the status bar's first part after the conversion"
    status=1
elif [ "$(convert "$shot" -crop "$status_part" +repage -format "%#" info:)" = "$before" ]; then
    echo "the status bar's first part shows the same text as before the conversion"
    status=1
fi
exit $status
