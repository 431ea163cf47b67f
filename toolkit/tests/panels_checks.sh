# Pixel checks of `tkpanels /panels`, sourced by the framework's screenshot
# script (expect, differ, cell, $left, $top, $shot and $status are its).
#
# `ink what kind`: the part's rectangle holds some pixel of the window text
# colour (black), that is, its label's text was drawn there.
ink() {
    local what=$1 l t r b
    read -r l t r b <<<"$(cell "$2")"
    if ! convert "$shot" -crop "$((r - l))x$((b - t))+$((left + l))+$((top + t))" -format %c histogram:info: |
        grep -q "(0,0,0)"; then
        echo "$what: no text in ($l,$t)-($r,$b)"
        status=1
    fi
}
for kind in divider label-left group label-right sunken filled; do
    [ -n "$(cell $kind)" ] || { echo "no $kind reported"; exit 1; }
done
cellColour="srgb(216,222,230)"
read -r l t r b <<<"$(cell divider)"
expect "divider" $((left + l + 2)) $((top + (t + b) / 2)) "srgb(122,136,153)"
expect "left column" $((left + l - 10)) $((top + b - 5)) "$cellColour"
expect "right column" $((left + r + 10)) $((top + b - 5)) "$cellColour"
read -r l t r b <<<"$(cell group)"
expect "titled frame's dark line" $((left + r - 20)) $((top + t + 4)) "srgb(128,128,128)"
expect "the group's own colour" $((left + (l + r) / 2)) $((top + b - 10)) "srgb(244,234,213)"
read -r l t r b <<<"$(cell sunken)"
expect "inside the sunken border" $((left + (l + r) / 2)) $((top + b - 10)) "srgb(255,255,255)"
differ "the sunken ring" $((left + l)) $((top + (t + b) / 2)) "srgb(255,255,255)" "$cellColour"
read -r l t r b <<<"$(cell filled)"
expect "the filled wrapper's grey" $((left + (l + r) / 2)) $((top + (t + b) / 2)) "srgb(128,128,128)"
ink "left-aligned label" label-left
ink "right-aligned label" label-right
ink "the group's labels" group
read -r l t r b <<<"$(cell label-right)"
[ $((r - l)) -eq 200 ] || { echo "the right-aligned label is $((r - l)) wide"; status=1; }
