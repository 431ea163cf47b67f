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
for tool in Xvfb import convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
done
mkdir -p "$out"
shot="$out/toolkit_statusbar.png"
ready="$out/toolkit_statusbar.ready"
rm -f "$shot" "$ready"
work=$(mktemp -d)
xvfb_pid=
sample=
cleanup() {
    [ -n "$sample" ] && kill "$sample" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
display=:$(cat "$work/display")

winready="Z:$(cd "$out" && pwd | tr / '\\')\\toolkit_statusbar.ready"
DISPLAY=$display TKSAMPLE_READY=$winready "$QVR_WINEXEC" explorer "/desktop=tkstatus$$,1024x768,x11" \
    "$bin/tkstatus.exe" &
sample=$!

# The sample writes the ready file once it has painted; it ends when the file
# is gone again.
lines() { if [ -f "$ready" ]; then wc -l <"$ready"; else echo 0; fi; }
deadline=$((SECONDS + 60))
while [ "$(lines)" -lt 4 ] && kill -0 "$sample" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
[ "$(lines)" -ge 4 ] || { echo "the sample did not report its window"; exit 1; }
{ read -r left top; read -r tl tt tr tb; read -r gl gt gr gb; read -r face caption; } < <(tr -d '\r' <"$ready")
DISPLAY=$display import -window root "$work/shot.png"
mv "$work/shot.png" "$shot"
rm -f "$ready"

status=0
deadline=$((SECONDS + 30))
while kill -0 "$sample" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
if kill -0 "$sample" 2>/dev/null; then
    echo "the sample did not end"
    status=1
fi
sample=

srgb() { printf 'srgb(%d,%d,%d)' $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)); }
pixel() { convert "$shot" -format "%[pixel:p{$1,$2}]" info:; }
expect() {
    local what=$1 x=$2 y=$3 want=$4 got
    got=$(pixel "$x" "$y")
    if [ "$got" != "$want" ]; then
        echo "$what at ($x,$y): $got, expected $want"
        status=1
    fi
}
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
