#!/usr/bin/env bash
# Screenshots of both tools' dialogs and About boxes, in English and in
# Japanese: each language runs tools_screenshots.exe in a Wine desktop drawn
# by the X11 driver on a private Xvfb server, and takes a picture of the
# server's root window whenever the program says a window is ready; the
# English dialogs' disabled Cancel caption must be drawn whole.
#
#   screenshots.sh <program folder> <output folder>
#
# QVR_WINEXEC starts the Windows program (cmake/Testing.cmake).
set -euo pipefail
bin=$1
out=$2
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.ready
# shellcheck source=../../testkit/xvfb/session.sh
source "${BASH_SOURCE%/*}/../../testkit/xvfb/session.sh"
xvfb_start

winout="Z:$(cd "$out" && pwd | tr / '\\')"
status=0
notes=
for lang in en:en_US.UTF-8 ja:ja_JP.UTF-8; do
    tag=${lang%%:*}
    DISPLAY=$display LC_ALL=${lang#*:} "$QVR_WINEXEC" explorer "/desktop=qvrshots$$$tag,1024x768,x11" \
        "$bin/tools_screenshots.exe" "$winout" "$tag" &
    driver=$!
    # Pictures on request until the driver ends; it waits for each one.
    deadline=$((SECONDS + 240))
    while kill -0 "$driver" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
        for ready in "$out"/*.ready; do
            [ -e "$ready" ] || continue
            name=$(basename "$ready" .ready)
            DISPLAY=$display import -window root "$out/$name.tmp.png"
            mv "$out/$name.tmp.png" "$out/$name.png"
            notes+=$(tr -d '\r' <"$ready" | sed "s|^|$name |")$'\n'
            rm -f "$ready"
        done
        sleep 0.1
    done
    if kill -0 "$driver" 2>/dev/null; then
        echo "the screenshot driver did not finish"
        kill "$driver" || true
        status=1
    fi
    wait "$driver" || status=1
done

# A caption the program noted ("<picture> <what> left top right bottom ink",
# its button's screen rectangle and the columns its ink spans when drawn
# whole) spans as many columns inside the button's face (3 pixels in from its
# edges) in the picture: a disabled caption drawn cut short loses its last
# glyph.
while read -r name what l t r b ink; do
    [ -n "$name" ] || continue
    drawn=$(convert "$out/$name.png" -crop "$((r - l - 6))x$((b - t - 6))+$((l + 3))+$((t + 3))" +repage \
        -colorspace gray -threshold 80% -negate -trim -format "%w" info:)
    if [ "$drawn" -lt "$ink" ]; then
        echo "$name: the $what caption's ink spans $drawn columns, drawn whole it spans $ink"
        status=1
    fi
done <<<"$notes"

for name in preskald_en preskald_en_about mirelda_en mirelda_en_about \
            preskald_ja preskald_ja_about mirelda_ja mirelda_ja_about; do
    [ -s "$out/$name.png" ] || { echo "missing $name.png"; status=1; }
done
exit $status
