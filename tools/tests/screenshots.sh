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

# The columns a caption's ink spans inside its button's face (3 pixels in
# from its edges) in a picture, or 0 where the button lies outside it.
caption_columns() {   # picture left top right bottom
    local picture=$1 l=$2 t=$3 r=$4 b=$5 w
    w=$(convert "$picture" -crop "$((r - l - 6))x$((b - t - 6))+$((l + 3))+$((t + 3))" +repage \
        -colorspace gray -threshold 80% -negate -trim -format "%w" info: 2>/dev/null) || w=0
    case $w in '' | *[!0-9]*) w=0 ;; esac
    echo "$w"
}

# A caption the program noted ("<what> left top right bottom ink": its
# button's screen rectangle and the columns its ink spans when drawn whole)
# spans as many columns in the picture: a disabled caption drawn cut short
# loses its last glyph.  Prints what falls short; silent when all are whole.
captions_short() {   # picture notes
    local picture=$1 what l t r b ink drawn
    while read -r what l t r b ink; do
        [ -n "$what" ] || continue
        drawn=$(caption_columns "$picture" "$l" "$t" "$r" "$b")
        if [ "$drawn" -lt "$ink" ]; then echo "the $what caption's ink spans $drawn columns, drawn whole it spans $ink"; fi
    done <<<"$2"
}

for lang in en:en_US.UTF-8 ja:ja_JP.UTF-8; do
    tag=${lang%%:*}
    DISPLAY=$display LC_ALL=${lang#*:} "$QVR_WINEXEC" explorer "/desktop=qvrshots$$$tag,1024x768,x11" \
        "$bin/tools_screenshots.exe" "$winout" "$tag" &
    driver=$!
    # Pictures on request until the driver ends; it waits for each one.  The
    # window may still be drawing when it asks: a picture whose noted
    # captions are not yet drawn whole is taken again, for 20 s at most.
    deadline=$((SECONDS + 240))
    while kill -0 "$driver" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
        for ready in "$out"/*.ready; do
            [ -e "$ready" ] || continue
            name=$(basename "$ready" .ready)
            notes=$(tr -d '\r' <"$ready")
            until_whole=$((SECONDS + 20))
            while :; do
                DISPLAY=$display import -window root "$out/$name.tmp.png"
                short=$(captions_short "$out/$name.tmp.png" "$notes")
                [ -z "$short" ] || [ $SECONDS -ge $until_whole ] && break
                sleep 0.2
            done
            if [ -n "$short" ]; then
                echo "$short" | sed "s|^|$name: |"
                status=1
            fi
            mv "$out/$name.tmp.png" "$out/$name.png"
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

for name in preskald_en preskald_en_about mirelda_en mirelda_en_about \
            preskald_ja preskald_ja_about mirelda_ja mirelda_ja_about; do
    [ -s "$out/$name.png" ] || { echo "missing $name.png"; status=1; }
done
exit $status
