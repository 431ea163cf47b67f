# Pixel checks of `tkpanels /drag`, sourced by the framework's screenshot
# script (pixel, cell, $left, $top, $shot and $status are its).  The picture
# is taken while the divider is held 60 pixels right of its place.
#
# The bar is a 4-pixel frame drawn with the 8x8 pattern of diagonal stripes
# (rows 0x33, 0x66, 0xCC, 0x99 ...) in not-xor over the screen: where a
# pattern bit is set the pixel is inverted, elsewhere it stays.  Checked on
# the bar's left and right columns along rows where the right column's
# ground is plain (between its sunken border and its filled wrapper): about
# half of the pixels are the inverted ground, the others the ground; the two
# columns inside the frame and the column left of it keep the ground.
cellColour="srgb(216,222,230)"
invertedCell="srgb(39,33,25)"
read -r l t r b <<<"$(cell bar)"
[ -n "${b:-}" ] || { echo "no bar reported"; exit 1; }
first=$((top + 138)) last=$((top + 148))
column_counts() {
    local x=$1 y inverted=0 kept=0 other=0 got
    for y in $(seq "$first" "$last"); do
        got=$(pixel "$x" "$y")
        case $got in
        "$invertedCell") inverted=$((inverted + 1)) ;;
        "$cellColour") kept=$((kept + 1)) ;;
        *) other=$((other + 1)) ;;
        esac
    done
    echo "$inverted $kept $other"
}
rows=$((last - first + 1))
for edge in $((left + l)) $((left + r - 1)); do
    read -r inverted kept other <<<"$(column_counts "$edge")"
    if [ "$other" -ne 0 ] || [ "$inverted" -lt $((rows / 4)) ] || [ "$kept" -lt $((rows / 4)) ]; then
        echo "the bar's column at x $edge: $inverted inverted, $kept kept, $other other of $rows pixels"
        status=1
    fi
done
for x in $((left + l + 1)) $((left + l + 2)) $((left + l - 1)); do
    read -r inverted kept other <<<"$(column_counts "$x")"
    if [ "$kept" -ne "$rows" ]; then
        echo "beside the bar's frame at x $x: $inverted inverted, $other other of $rows pixels"
        status=1
    fi
done
