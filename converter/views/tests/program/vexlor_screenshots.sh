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
#           preview pane is not blank and the histogram has bars; the option
#           lists show the library's names of their entries
#   tone    a curve point added from the preview and dragged up: the preview
#           developed anew differs from the one of `queued`
#   white   white balance by colour temperature: its figure, slider and
#           diagram drawn, the slider's end labels whole, the pane not blank
#   converted  after "Convert all", as the program painted it: the queue's
#           row shows the output's name, the preview view's caption, buttons
#           and frame are drawn; the pane is empty, and so are the zoom text
#           and the histogram, and the status bar's gauge
#   german  as `queued` with the system's language German: the program's
#           texts are the German ones ("Alle umwandeln" on the button, the
#           folder view's and the queue's captions differ from the English
#           ones), the colour-space line drawn, the option lists' names the
#           library's German ones
#
# A picture after a change that starts a development waits for that
# development's end as a user sees it ("Save settings" enabled again, the
# pane showing a picture, the status bar's gauge empty) and checks it
# (`developed`): the same pictures are taken in an installation whose
# development library is slow (testkit/standins/slowdevlib), which a loaded
# machine's may be as well.
#
#   vexlor_screenshots.sh <program folder> <installation> <output folder>
#
# QVR_WINEXEC starts the Windows programs (cmake/Testing.cmake).  Ends with 77
# (skipped) where Xvfb, ImageMagick or xdotool is missing.
set -euo pipefail
bin=$1
installation=$2
out=$3
# shellcheck source=../../../../testkit/xvfb/session.sh
source "${BASH_SOURCE%/*}/../../../../testkit/xvfb/session.sh"
command -v xdotool >/dev/null 2>&1 || { echo "no xdotool: skipped"; exit 77; }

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
    local winlog winpane redraw=(redraw)
    # A picture of what the program painted by itself: no repaint forced.
    if [ -n "${unforced:-}" ]; then redraw=(); fi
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
        "${redraw[@]}" "pane \"$winpane\"" "rect \"$winready\"" "wait-gone \"$winready\"" \
        "limit 10" "close 0"
    if [ -n "${pointer_work:-}" ]; then "$pointer_work"; fi
    shot_wait_ready 1
    read -r left top width height <<<"$(tr -d '\r' <"$ready")"
    read -r pane_left pane_top pane_width pane_height <<<"$(tr -d '\r' <"$work/pane")"
    if [ -n "${pane_before:-}" ]; then pane_differs_wait "$left" "$top"; fi
    if [ -n "${unforced:-}" ]; then
        preview_view_wait "$left" "$top"
        shot_take "$work/screen.png"
    else
        shot_take
    fi
    # The client area alone is kept.
    shot_end "$log" "$left" "$top" "$width" "$height"
}

# The status bar's gauge (its third part, from x 608), within its frame:
# left, top, width, height in the client area.
gauge=(612 664 272 12)

# With pane_before naming a picture of the pane: waits (60 s at most) until
# the screen's pane, at client origin ($1, $2), shows a picture that differs
# from it and the status bar's gauge is empty: the preview developed anew
# is drawn some time after the driver's last step, and while a newer
# request is developed the pane is plain ground.
pane_differs_wait() {
    local deadline=$((SECONDS + 60))
    while [ $SECONDS -lt $deadline ]; do
        screen_crop "$work/after.png" $(($1 + pane_left)) $(($2 + pane_top)) "$pane_width" "$pane_height"
        if ! same_pixels "$pane_before" "$work/after.png" &&
            [ "$(convert "$work/after.png" -format %k info:)" -gt 1 ]; then
            screen_crop "$work/gauge.png" $(($1 + gauge[0])) $(($2 + gauge[1])) "${gauge[2]}" "${gauge[3]}"
            if [ "$(convert "$work/gauge.png" -format %k info:)" = 1 ]; then return; fi
        fi
        sleep 0.2
    done
    echo "the preview pane: no picture developed anew with the gauge empty after 60 s"
    status=1
    return 1
}

# Takes pictures of the screen into $work/screen.png until one shows, at
# client origin ($1, $2), the preview view's caption without a zoom, its
# buttons, the pane's frame and the queue row's output name (30 s at most):
# the program repaints them itself once a run's end has changed them, and a
# picture taken while it repaints shows them in part.
preview_view_wait() {
    local deadline=$((SECONDS + 30))
    while :; do
        DISPLAY=$display import -window root "$work/screen.png"
        convert "$work/screen.png" -crop "448x38+$1+$2" +repage "$work/view.png"
        if [ "$(convert "$work/view.png" -crop 70x14+12+10 +repage -colorspace gray \
            -format '%[fx:int(255*minima+0.5)]' info:)" -lt 64 ] &&
            [ "$(convert "$work/view.png" -crop 50x14+86+10 +repage -colorspace gray \
                -format '%[fx:int(255*minima+0.5)]' info:)" -ge 64 ] &&
            [ "$(convert "$work/view.png" -crop 124x24+318+8 +repage -format %k info:)" -gt 1 ] &&
            [ "$(convert "$work/view.png" -crop 420x1+10+37 +repage \
                -format '%k %[fx:int(255*mean.r+0.5)] %[fx:int(255*mean.g+0.5)] %[fx:int(255*mean.b+0.5)]' \
                info:)" = "1 160 160 160" ] &&
            [ "$(convert "$work/screen.png" -crop "100x14+$(($1 + 758))+$(($2 + 622))" +repage -colorspace gray \
                -format '%[fx:int(255*minima+0.5)]' info:)" -lt 64 ]; then
            return
        fi
        [ $SECONDS -lt $deadline ] || return 0
        sleep 0.2
    done
}

# Two pictures of one size have the same pixels.
same_pixels() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = 0 ]; }

# The kept picture's pane differs from that of the kept picture $2.
pane_differs() {
    local geometry="${pane_width}x${pane_height}+${pane_left}+${pane_top}"
    convert "$shot" -crop "$geometry" +repage "$work/mine.png"
    convert "$2" -crop "$geometry" +repage "$work/theirs.png"
    if same_pixels "$work/mine.png" "$work/theirs.png"; then
        echo "$1: the pixels of $(basename "$2")"
        status=1
    fi
}

# A rectangle (x, y, w, h) of the screen, saved to $1.
screen_crop() {
    DISPLAY=$display import -window root -crop "${4}x${5}+${2}+${3}" +repage "$1"
}

xdo() { DISPLAY=$display xdotool "$@"; }

# Waits (until $deadline) for the driver to write $pointer_file, then reads
# the client area's origin from it into left and top.
pointer_turn() {
    while [ ! -s "$pointer_file" ]; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$shot_program" 2>/dev/null; then
            echo "the driver did not come to the pointer's work"
            status=1
            return 1
        fi
        sleep 0.1
    done
    read -r left top _ <<<"$(tr -d '\r' <"$pointer_file")"
}

# The pointer's work of the tone picture.  The driver writes the client
# area's rectangle to $pointer_file when it is this script's turn and goes on
# once the file is gone.
#  1. Once the tone's "Manual setting" is chosen: the pointer over the
#     picture in the pane (client (220, 248)) shows the level marker in the
#     curve area once the preview developed for that setting is there, and a
#     click then adds a curve point at the marker and puts the pointer on it.
#     Until it does, the click is given again (a click without the marker adds
#     nothing; on the new point's level it selects that point).  This is X
#     input, which leaves the pointer where the program puts it (see 2.).
#  2. The driver has pressed the button there.  The X pointer is put 20
#     pixels up first and the driver is told to move there (SendInput: under
#     a button pressed in X, Wine gives the program no move before the
#     release).  The driver's move warps the X pointer, and the crossing
#     events of a warp reach the program as a move to where the X pointer
#     was: put there first, that is the same place.  The driver then keeps
#     moving the pointer between that place and the pixel to its right (see
#     the driver) until the point is drawn there, and only then releases the
#     button, as the program reads the button's state when it takes a move.
#  3. The button is up.  The curve editor applies the drag at the first
#     pointer event it takes after the release, and it takes one only where
#     the pointer stands at a point other than the last it was given: the
#     release itself and a single move may both arrive at that point (the
#     program takes moves late, and a warp's crossing events repeat old
#     places), and then nothing would ever apply the curve.  So the driver
#     keeps moving the pointer between two places again until the pane
#     differs from what it showed before the drag, which is the preview
#     developed for the applied curve; the picture is taken after that.
tone_pointer() {
    local deadline=$((SECONDS + 60)) left top x y X Y moved=
    pointer_turn || return
    x=$((left + 220)) y=$((top + 248))
    while [ -z "$moved" ] && [ $SECONDS -lt $deadline ]; do
        xdo mousemove $((x + 1)) "$y" mousemove "$x" "$y" click 1
        for _ in $(seq 10); do
            eval "$(xdo getmouselocation --shell)"
            if [ "$X" != "$x" ] || [ "$Y" != "$y" ]; then moved=1 && break; fi
            sleep 0.1
        done
    done
    if [ -z "$moved" ]; then
        rm -f "$pointer_file"
        echo "the click on the preview put no curve point in 60 s"
        status=1
        return
    fi
    # The program's warp, too, is told as a move to where the pointer was:
    # moves of the X pointer bring the program back to the point.
    xdo mousemove $((X + 1)) "$Y" mousemove "$X" "$Y"
    rm -f "$pointer_file"
    deadline=$((SECONDS + 60))
    pointer_turn || return
    pane_before="$work/undragged.png"
    screen_crop "$pane_before" $((left + pane_left)) $((top + pane_top)) "$pane_width" "$pane_height"
    xdo mousemove "$X" $((Y - 20))
    echo "$X $((Y - 20))" >"$target_file.new"
    mv "$target_file.new" "$target_file"
    rm -f "$pointer_file"
    pointer_turn || return
    # The dragged point: a filled square around (X, Y - 20).
    while [ $SECONDS -lt $deadline ]; do
        screen_crop "$work/point.png" $((X - 1)) $((Y - 21)) 3 3
        if [ "$(convert "$work/point.png" -format '%[fx:int(255*maxima)]' info:)" = 0 ]; then break; fi
        sleep 0.1
    done
    rm -f "$pointer_file"
    if [ $SECONDS -ge $deadline ]; then
        echo "the curve point was not drawn 20 pixels up"
        status=1
        pane_before=
    fi
    deadline=$((SECONDS + 60))
    pointer_turn || return
    # A failure is told once: the picture's own wait is then left out.
    if [ -n "$pane_before" ]; then pane_differs_wait "$left" "$top" || pane_before=; fi
    rm -f "$pointer_file"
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

# A rectangle shows no text (no pixel darker than 64).
unlettered() {
    local what=$1 darkest mean
    read -r darkest mean <<<"$(greys "$2" "$3" "$4" "$5")"
    if [ "$darkest" -lt 64 ]; then
        echo "$what: text in ($2,$3) ${4}x${5} (darkest grey $darkest)"
        status=1
    fi
}

# The text field of a drop-down list (x, y, w, h) shows a name: marks darker
# than the field's ground in 20 of its columns at least (one glyph, such as
# the box of a character the font lacks, spans a few).
named() {
    local what=$1 x=$2 y=$3 w=$4 h=$5 ground columns
    ground=$(convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray \
        -format '%[fx:int(255*maxima+0.5)]' info:)
    columns=$(convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray \
        -threshold "$(((ground - 12) * 100 / 255))%" -negate -scale "${w}x1!" -threshold 0 \
        -format '%[fx:int(mean*w+0.5)]' info:)
    if [ "$columns" -lt 20 ]; then
        echo "$what: marks in $columns columns of ($x,$y) ${w}x${h}, not a name"
        status=1
    fi
}

# The five option lists of the settings panel show names.
option_names() {
    named "the tone curve list" 487 133 150 16
    named "the light source list" 487 327 150 16
    named "the sharpness list" 489 489 140 16
    named "the colour list" 707 489 140 16
    named "the sensitization list" 489 550 140 16
}

# The status bar's gauge is empty: as plain as the ground of the text part
# before it.
gauge_empty() {
    local ground
    ground=$(convert "$shot" -crop 1x1+410+670 +repage -format '%[hex:p{0,0}]' info:)
    plain "the status bar's gauge" "${gauge[@]}" "0x${ground:0:6}"
}

# The development has ended as a user sees it: the gauge is empty and "Save
# settings" is enabled (its text dark; disabled while the preview of a
# change is still to come, and while the pane holds no picture).
developed() {
    gauge_empty
    inked "the text of \"Save settings\", enabled" 782 578 80 12
}

# The histogram is empty: no bar reaches its lower rows, no colour line.
histogram_empty() {
    local colour
    plain "the histogram's lower rows" 9 560 161 11 0x808080
    for colour in 0xFF0000 0x00FF00 0x0000FF; do
        if [ "$(count_colour "$colour" 8 520 164 53)" -ne 0 ]; then
            echo "the histogram: a line of colour $colour"
            status=1
        fi
    done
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
# The colour-space line under "Destination file format" (from (32, 612)):
# the name of the raw file's colour space.
colour_space_line() {
    inked "the colour-space line under \"Destination file format\"" 32 612 100 14
}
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
#    The option lists read the names of the library's entries: the first of
#    each is chosen.
shoot queued "answer 1569" "start Vexlor.exe \"{cwd}\\SAMPLE.QVR\"" "$window" "wait-enabled 1371 1" \
    "expect-caption 1404 Standard" "expect-caption 1427 Daylight" "expect-caption 1443 Standard" \
    "expect-caption 1452 Standard" "expect-caption 1462 Normal"
inked "the queued file's path" 462 622 200 14
not_blank "the preview pane"
developed
histogram_bars
colour_space_line
option_names

# 3. Tone: "Custom setting" 1392, the tone's "Custom setting" 1401 and
#    "Manual setting" 1403 chosen; a curve point added from the preview is
#    dragged up (tone_pointer); the curve's "Undo" 1407 is enabled once it is
#    applied, and the preview developed anew (waited for until the pane shows
#    it and the gauge is empty) differs from the one of `queued`.
queued_shot="$shot"
pointer_file="$out/tone.pointer" target_file="$out/tone.target"
winpointer=$(windows_path "$pointer_file") wintarget=$(windows_path "$target_file")
rm -f "$pointer_file" "$target_file"
pointer_work=tone_pointer
shoot tone "answer 1569" "start Vexlor.exe \"{cwd}\\SAMPLE.QVR\"" "$window" "wait-enabled 1371 1" \
    "click 1392" "wait-enabled 1401 1" "click 1401" "wait-enabled 1403 1" "click 1403" \
    "rect \"$winpointer\"" "wait-gone \"$winpointer\"" \
    "press" "rect \"$winpointer\"" "wait-gone \"$winpointer\"" "move-to \"$wintarget\"" \
    "rect \"$winpointer\"" "wait-gone-holding \"$winpointer\"" "release" \
    "rect \"$winpointer\"" "wait-gone-holding \"$winpointer\"" "wait-enabled 1407 1" "wait-enabled 1395 1"
not_blank "the preview pane"
developed
pane_differs "the preview pane" "$queued_shot"
pane_before= pointer_work=

# 4. White balance: "Custom setting" 1392, its white-balance "Custom setting"
#    1421 and "Color temperature" 1424 chosen (the balance's "Undo" 1425 is
#    enabled at the click, "Save settings" 1395 once the preview of the new
#    balance is shown): the Kelvin figure, the slider and the fine-tuning
#    diagram of the settings view (at (456, 37)) are drawn, and the pane is
#    still not blank.
shoot white "answer 1569" "start Vexlor.exe \"{cwd}\\SAMPLE.QVR\"" "$window" "wait-enabled 1371 1" \
    "click 1392" "wait-enabled 1421 1" "click 1421" "wait-enabled 1424 1" "click 1424" "wait-enabled 1425 1" \
    "wait-enabled 1395 1"
inked "the Kelvin figure" 660 370 44 16
inked "the temperature slider" 495 386 210 12
inked "the fine-tuning diagram" 740 300 140 140
# The slider's end labels are whole ("3000K" and "6500K" from (481, 402) and
# (676, 402), not cut to "30..."), and the diagram letters its axes ("B" at
# (875, 398)) in the main window's font.
inked "the end of the slider's minimum label" 500 400 14 12
inked "the end of the slider's maximum label" 690 400 14 12
inked "the diagram's axis letter B" 873 396 10 16
not_blank "the preview pane"
developed

# 5. After "Convert all" (read as "Cancel" while the file is converted): the
#    queue's row shows the output's name in its second column.  The picture
#    is of what the program painted by itself after the run: the preview
#    view's caption, buttons and the pane's frame are drawn; the pane holds
#    no picture, so the zoom text is blank and the histogram shows no bars.
unforced=1 shoot converted "answer 1569" "start Vexlor.exe \"{cwd}\\SAMPLE.QVR\"" "$window" "wait-enabled 1371 1" \
    "watch 1371" "click 1371" "wait-caption 1371 Cancel" "wait-caption 1371 \"Convert all\"" \
    "wait-file \"{cwd}\\SAMPLE_1.TIF\""
inked "the output's name in the queue" 758 622 100 14
inked "the preview's caption \"Preview image\"" 12 10 70 14
unlettered "the preview's zoom text" 86 10 50 14
drawn "the preview's buttons" 318 8 124 24
plain "the pane's frame, top" 10 37 420 1 0xA0A0A0
plain "the pane's frame, left" 10 37 1 420 0xA0A0A0
plain "the preview's pane" 11 38 420 420 0x808080
histogram_empty
gauge_empty
option_names

# 6. German: as `queued`, the program started with the system's language
#    German; "Convert all" reads "Alle umwandeln".  The folder view's captions,
#    the colour-space line and the queue's caption bar are drawn, and the
#    captions differ from the English ones of `queued`.
shot_locale=de_DE.UTF-8 shoot german "answer 1569" "start Vexlor.exe \"{cwd}\\SAMPLE.QVR\"" "$window" \
    "wait-enabled 1371 1" "expect-caption 1371 \"Alle umwandeln\"" "expect-caption 1370 Umwandeln" \
    "expect-caption 1427 Tageslicht" "expect-caption 1443 Standard" "expect-caption 1462 Normal"
option_names
inked "the start of \"Zieldateiformat\"" 32 594 40 14
inked "the start of \"Ausgabegröße\"" 24 630 30 14
colour_space_line
queue_header
not_blank "the preview pane"
developed
english_differs() {
    convert "$shot" -crop "${3}x${4}+${1}+${2}" +repage "$work/mine.png"
    convert "$queued_shot" -crop "${3}x${4}+${1}+${2}" +repage "$work/theirs.png"
    if same_pixels "$work/mine.png" "$work/theirs.png"; then
        echo "$5: the English pixels"
        status=1
    fi
}
english_differs 8 594 140 14 "the caption \"Zieldateiformat\""
english_differs 458 605 436 16 "the queue's caption bar"
exit $status
