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
for tool in Xvfb import convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
done
mkdir -p "$out"
shot="$out/tksample_toolbar.png"
ready="$out/tksample_toolbar.ready"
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

winready="Z:$(cd "$out" && pwd | tr / '\\')\\tksample_toolbar.ready"
DISPLAY=$display TKSAMPLE_READY=$winready "$QVR_WINEXEC" explorer "/desktop=tksample$$,1024x768,x11" \
    "$bin/tksample.exe" &
sample=$!

# The sample writes the ready file once it has painted; it closes its window
# when the file is gone again.
deadline=$((SECONDS + 60))
while [ ! -s "$ready" ] && kill -0 "$sample" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
[ -s "$ready" ] || { echo "the sample did not report its window"; exit 1; }
read -r left top width height <"$ready"
lines=$(tail -n +2 "$ready" | tr -d '\r')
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

pixel() { convert "$shot" -format "%[pixel:p{$1,$2}]" info:; }
expect() {
    local what=$1 x=$2 y=$3 want=$4 got
    got=$(pixel "$x" "$y")
    if [ "$got" != "$want" ]; then
        echo "$what at ($x,$y): $got, expected $want"
        status=1
    fi
}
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
