# Pixel checks of `tkcontrols /controls`, sourced by the framework's
# screenshot script (expect, differ, cell, $left, $top, $shot and $status are
# its).  Colours are those of the generated bitmaps (control_images.py).
#
# `centre kind`: the screen point in the middle of the noted control.
centre() {
    local l t r b
    read -r l t r b <<<"$(cell "$1")"
    echo "$((left + (l + r) / 2)) $((top + (t + b) / 2))"
}
# `ink what kind yes|no`: whether the control's rectangle holds black pixels
# (the window text colour of an enabled caption).
ink() {
    local what=$1 kind=$2 want=$3 l t r b found=no
    read -r l t r b <<<"$(cell "$kind")"
    if convert "$shot" -crop "$((r - l))x$((b - t))+$((left + l))+$((top + t))" -format %c histogram:info: |
        grep -q "(0,0,0)"; then
        found=yes
    fi
    if [ "$found" != "$want" ]; then
        echo "$what: black text $found in ($l,$t)-($r,$b), expected $want"
        status=1
    fi
}
for kind in push tool check radio list static edit drawn toggle input number menu; do
    for column in "" -off; do
        [ -n "$(cell $kind$column)" ] || { echo "no $kind$column reported"; exit 1; }
    done
done
# The tool button shows its bitmap (orange inside a dark frame) in both columns.
read -r x y <<<"$(centre tool)"
expect "tool button's bitmap" "$x" "$y" "srgb(255,140,0)"
# The drawn buttons: the normal row enabled, the disabled row disabled; the
# toggle button, on, draws its "on" image.
read -r x y <<<"$(centre drawn)"
expect "drawn button" "$x" "$y" "srgb(220,40,40)"
read -r x y <<<"$(centre drawn-off)"
expect "disabled drawn button" "$x" "$y" "srgb(40,70,200)"
read -r x y <<<"$(centre toggle)"
expect "toggle button, on" "$x" "$y" "srgb(240,200,40)"
read -r x y <<<"$(centre toggle-off)"
expect "disabled toggle button, on" "$x" "$y" "srgb(200,60,200)"
# Enabled captions are black, disabled ones grey.
for kind in push check radio static list menu; do
    ink "enabled $kind" "$kind" yes
    ink "disabled $kind" "$kind-off" no
done
