#!/usr/bin/env bash
# Checks what the main-road test (MainRoadTest.cpp) moved into folder $1: the
# converter's outputs with tiffinfo, tiffdump, djpeg and exiftool as its
# manifest says (the library's output checks, the client sample's profiles in
# folder $2), and their pixels against the library's own files of the same
# raw file and settings: ImageMagick finds no differing pixel between the
# TIFFs, djpeg decodes both JPEGs to the same bytes.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../testkit/tools/fixture_setup.sh"
dir=${1:?usage: check_main_road.sh <folder> <profile folder>}
icc=${2:?usage: check_main_road.sh <folder> <profile folder>}
require_tools tiffinfo djpeg compare cmp
status=0
fail() {
    echo "FAIL $*"
    status=1
}

bash "$here/../../../rawdev/formats/tests/toolcheck/check_outputs.sh" "$dir" "$icc" || status=1

info=$(tiffinfo -0 "$dir/SAMPLE_1.TIF" 2>/dev/null)
grep -q "Bits/Sample: 16" <<<"$info" || fail "SAMPLE_1.TIF: the image is not of 16 bits a sample"
grep -q "Samples/Pixel: 3" <<<"$info" || fail "SAMPLE_1.TIF: the image is not of 3 samples a pixel"

differing=$(compare -quiet -metric AE "$dir/SAMPLE_1.TIF[0]" "$dir/REFERENCE.TIF[0]" null: 2>&1)
[ "${differing%% *}" = 0 ] || fail "SAMPLE_1.TIF: $differing pixels differ from the library's own file"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if djpeg -outfile "$work/ours.ppm" "$dir/SAMPLE_1.JPG" && djpeg -outfile "$work/theirs.ppm" "$dir/REFERENCE.JPG"; then
    cmp -s "$work/ours.ppm" "$work/theirs.ppm" || fail "SAMPLE_1.JPG: decodes otherwise than the library's own file"
else
    fail "djpeg cannot decode SAMPLE_1.JPG or REFERENCE.JPG"
fi
[ $status -eq 0 ] && echo "main road outputs: all checks passed"
exit $status
