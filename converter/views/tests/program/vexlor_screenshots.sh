#!/usr/bin/env bash
# Screenshots of Vexlor.exe in the test installation, worked by the driver
# (testkit/driver) in a Wine desktop drawn by the X11 driver on a private
# Xvfb server, cut to the main window's client area and kept for a person to
# look at:
#
#   empty   started without a file: the preview's pane is plain 0x808080 in
#           its grey frame, under the caption bar; the folder view's captions
#           are whole, the queue's caption bar shows its captions on a light
#           ground
#   queued  started with the sample's raw file: the queue shows its path, the
#           preview pane is not blank and the histogram has bars
#   white   white balance by colour temperature: its figure, slider and
#           diagram drawn, the pane not blank
#   converted  after "Convert all": the queue's row shows the output's name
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
# the preview pane's and the window's rectangles, wait until the picture is
# taken, close with exit code 0.  The driver's log goes to $log, the steps of
# the picture in between.  The pane's rectangle in the kept picture is left in
# pane_left, pane_top, pane_width and pane_height.
shoot() {
    local name=$1
    shift
    shot_begin "$out" "$name"
    log="$work/driver.log"
    local winlog winpane
    winlog=$(windows_path "$log")
    winpane=$(windows_path "$work/pane")
    cd "$installation"
    # Outputs of earlier runs would take the first number.
    rm -rf "viewer-shot-$name" SAMPLE_*.*
    shot_start QVR_UNUSED "vexlor_$name" "$bin/qvrdriver.exe" \
        "log \"$winlog\"" \
        "reg-clear \"HKCU\\Software\\QUORIVAN\\DARVENTO EX\"" \
        "host-viewer ../qvrhoststandin.exe \"{cwd}\\viewer-shot-$name\"" \
        "limit 60" "$@" \
        "redraw" "pane \"$winpane\"" "rect \"$winready\"" "wait-gone \"$winready\"" \
        "limit 10" "close 0"
    shot_wait_ready 1
    read -r left top width height <<<"$(tr -d '\r' <"$ready")"
    read -r pane_left pane_top pane_width pane_height <<<"$(tr -d '\r' <"$work/pane")"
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

# The darkest and the mean grey (0-255) of a rectangle of the kept picture.
greys() {
    convert "$shot" -crop "${3}x${4}+${1}+${2}" +repage -colorspace gray \
        -format "%[fx:int(255*minima+0.5)] %[fx:int(255*mean+0.5)]" info:
}

# A rectangle shows dark text strokes (some pixel darker than 64).
inked() {
    local what=$1 darkest mean
    read -r darkest mean <<<"$(greys "$2" "$3" "$4" "$5")"
    if [ "$darkest" -ge 64 ]; then
        echo "$what: no text in ($2,$3) ${4}x${5} (darkest grey $darkest)"
        status=1
    fi
}

# A rectangle is light on the whole (mean grey over 160), as a button face is.
light() {
    local what=$1 darkest mean
    read -r darkest mean <<<"$(greys "$2" "$3" "$4" "$5")"
    if [ "$mean" -le 160 ]; then
        echo "$what: ($2,$3) ${4}x${5} is dark (mean grey $mean)"
        status=1
    fi
}

# How many pixels of a rectangle of the kept picture are exactly `colour`
# (0xRRGGBB).
count_colour() {
    local colour=$1
    convert "$shot" -crop "${4}x${5}+${2}+${3}" +repage -fill white -opaque "$(srgb "$colour")" \
        -fill black +opaque white -colorspace gray -format "%[fx:int(mean*w*h+0.5)]" info:
}

# The preview pane is not blank: the picture fitted into it (the sample is
# 480 x 64, so it fills the pane's width and a seventh of its height) shows
# three colours at least and is drawn over a quarter at least of the band
# it spans; the rest of the pane is the ground 0x808080.
not_blank() {
    local what=$1 band_width band_height band_left band_top ground colours
    read -r band_width band_height band_left band_top <<<"$(convert "$shot" \
        -crop "${pane_width}x${pane_height}+${pane_left}+${pane_top}" +repage \
        -bordercolor 'rgb(128,128,128)' -border 1 -trim -format "%w %h %X %Y" info: 2>/dev/null | tr -d '+')"
    colours=$(convert "$shot" -crop "${pane_width}x${pane_height}+${pane_left}+${pane_top}" +repage -format %k info:)
    if [ "$colours" -lt 3 ] || [ $((10 * band_width)) -lt $((9 * pane_width)) ]; then
        echo "$what: $colours colours, the picture spans ${band_width} x ${band_height} of ${pane_width} x ${pane_height}"
        status=1
        return
    fi
    ground=$(count_colour 0x808080 $((pane_left + band_left - 1)) $((pane_top + band_top - 1)) "$band_width" "$band_height")
    if [ $((4 * (band_width * band_height - ground))) -lt $((band_width * band_height)) ]; then
        echo "$what: $ground of the picture's $((band_width * band_height)) pixels are the ground"
        status=1
    fi
}

# The histogram (164 x 53 at (8, 520)) has bars: black in 20 at least of its
# columns 1-161 above the bottom row, and pixels of the red, green and blue
# lines.
histogram_bars() {
    local columns colour
    columns=$(convert "$shot" -crop 161x52+9+520 +repage -fill white -opaque black -fill black +opaque white \
        -colorspace gray -scale '161x1!' -threshold 0 -format "%[fx:int(mean*w+0.5)]" info:)
    if [ "$columns" -lt 20 ]; then
        echo "the histogram: black in $columns of its columns, expected 20 at least"
        status=1
    fi
    for colour in 0xFF0000 0x00FF00 0x0000FF; do
        if [ "$(count_colour "$colour" 8 520 164 53)" -eq 0 ]; then
            echo "the histogram: no line of colour $colour"
            status=1
        fi
    done
}

# Places in the client area, from the main window's layout at its first size
# (904 x 659):
#   preview area        (8, 8), 440 x 468
#   folder view         (8, 483): its lower band 107 pixels down, the captions
#                       "Destination file format" at (8, 594) and "Output image
#                       size" at (8, 630), each about 14 pixels high; the lists
#                       start at x 148
#   queue               (456, 603), 440 x 50, in a 2-pixel sunken border: the
#                       caption bar (458, 605), 436 x 16, its second column from
#                       x 458 + 296 (68 % of the width); the list under it, its
#                       first row from y 621
#   histogram           37 pixels into the folder view: (8, 520), 164 x 53
folder_captions() {
    inked "the start of \"Destination file format\"" 32 594 40 14
    inked "the end of \"Destination file format\"" 96 594 30 14
    inked "the start of \"Output image size\"" 24 630 30 14
    inked "the end of \"Output image size\"" 80 630 25 14
}
queue_header() {
    light "the queue's caption bar" 458 605 436 16
    inked "the caption \"Source file name\"" 462 606 100 13
    inked "the caption \"Output file name\"" 758 606 100 13
}

# 1. Without a file: in the preview's place (8, 8) the caption bar over the
#    pane, which is the ground inside a one-pixel frame of 0xA0A0A0 at (10, 37);
#    the folder view's captions are whole and the queue's caption bar shows
#    its captions.
shoot empty "start Vexlor.exe" "window property 66EB1B9B-A229-45c6-BBC3-569E5B94D98A"
plain "the preview's pane" 11 38 420 420 0x808080
plain "the pane the driver found" "$pane_left" "$pane_top" "$pane_width" "$pane_height" 0x808080
plain "the pane's frame, top" 10 37 420 1 0xA0A0A0
plain "the pane's frame, left" 10 37 1 420 0xA0A0A0
drawn "the caption" 12 12 100 14
drawn "the buttons" 300 8 150 24
# The settings panel draws its groups: the tone editor's curve area (from
# (728, 93)) is white between its dotted quarter lines.
plain "the tone editor's first grid cell" 731 96 30 30 0xFFFFFF
folder_captions
queue_header

# 2. With the sample's raw file, once the preview is developed ("Convert all"
#    enabled): the queue's first row shows its path, the pane and the
#    histogram are drawn.
window="window property 66EB1B9B-A229-45c6-BBC3-569E5B94D98A"
shoot queued "answer 1569" "start Vexlor.exe \"{cwd}\\SAMPLE.QVR\"" "$window" "wait-enabled 1371 1"
inked "the queued file's path" 462 622 200 14
not_blank "the preview pane"
histogram_bars

# 4. White balance: "Custom setting" 1392, its white-balance "Custom setting"
#    1421 and "Color temperature" 1424 chosen (the balance's "Undo" 1425 is
#    enabled once they are applied): the Kelvin figure, the slider and the
#    fine-tuning diagram of the settings view (at (456, 37)) are drawn, and
#    the pane is still not blank.
shoot white "answer 1569" "start Vexlor.exe \"{cwd}\\SAMPLE.QVR\"" "$window" "wait-enabled 1371 1" \
    "click 1392" "wait-enabled 1421 1" "click 1421" "wait-enabled 1424 1" "click 1424" "wait-enabled 1425 1"
inked "the Kelvin figure" 660 370 44 16
inked "the temperature slider" 495 386 210 12
inked "the fine-tuning diagram" 740 300 140 140
not_blank "the preview pane"

# 5. After "Convert all" (read as "Cancel" while the file is converted): the
#    queue's row shows the output's name in its second column.
shoot converted "answer 1569" "start Vexlor.exe \"{cwd}\\SAMPLE.QVR\"" "$window" "wait-enabled 1371 1" \
    "watch 1371" "click 1371" "wait-caption 1371 Cancel" "wait-caption 1371 \"Convert all\"" \
    "wait-file \"{cwd}\\SAMPLE_1.TIF\""
inked "the output's name in the queue" 758 622 100 14
exit $status
