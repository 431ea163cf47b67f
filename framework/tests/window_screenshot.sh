#!/usr/bin/env bash
# A screenshot of `fwsample /window` in a Wine desktop drawn by the X11 driver
# on a private Xvfb server, kept for a person to look at, and a check of the
# colours of the root and of its frame inside the client area the sample
# reports.
#
#   window_screenshot.sh <program folder> <output folder>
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
shot="$out/fwsample_window.png"
ready="$out/fwsample_window.ready"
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

winready="Z:$(cd "$out" && pwd | tr / '\\')\\fwsample_window.ready"
DISPLAY=$display FWSAMPLE_READY=$winready "$QVR_WINEXEC" explorer "/desktop=fwsample$$,1024x768,x11" \
    "$bin/fwsample.exe" /window &
sample=$!

# The sample writes the ready file once it has painted; it closes its window
# when the file is gone again.
deadline=$((SECONDS + 60))
while [ ! -s "$ready" ] && kill -0 "$sample" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
[ -s "$ready" ] || { echo "the sample did not report its window"; exit 1; }
read -r left top width height <"$ready"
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
# The root's colour near the client area's corner and centre; the frame's
# line 40 pixels in from the left edge (4 pixels wide).
root="srgb(46,111,176)"
frame="srgb(242,194,48)"
expect "root" $((left + 10)) $((top + 10)) "$root"
expect "root" $((left + width / 2)) $((top + height / 2)) "$root"
expect "frame" $((left + 41)) $((top + height / 2)) "$frame"
expect "frame" $((left + width / 2)) $((top + 41)) "$frame"
exit $status
