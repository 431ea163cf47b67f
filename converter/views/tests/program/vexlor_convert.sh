#!/usr/bin/env bash
# Vexlor.exe in the test installation converts the sample's raw file, worked
# by the driver (testkit/driver) from an empty settings key with the stand-in
# host viewer registered: "Convert all" (1371) is enabled once the preview is
# developed, reads "Cancel" while the file is converted and "Convert all"
# after; WM_CLOSE then ends the program with 0 and its window's rectangle is
# in the registry.  The output beside the raw file, SAMPLE_1.TIF (numbered, as
# every output in the raw file's own folder), is read with tiffinfo: 3 samples
# of 16 bits and an ICC profile; the viewer's record names the folder that
# holds it.
#
#   vexlor_convert.sh <program folder> <installation>
#
# QVR_WINEXEC starts the Windows programs (cmake/Testing.cmake).
set -euo pipefail
bin=${1:?usage: vexlor_convert.sh <program folder> <installation>}
dir=${2:?usage: vexlor_convert.sh <program folder> <installation>}
source "${BASH_SOURCE%/*}/../../../../testkit/tools/fixture_setup.sh"
require_tools tiffinfo
cd "$dir"
# Outputs of earlier runs would take the first number.
rm -rf viewer-convert SAMPLE_*.*
status=0
fail() {
    echo "FAIL $*"
    status=1
}

"$QVR_WINEXEC" "$bin/qvrdriver.exe" \
    "reg-clear \"HKCU\\Software\\QUORIVAN\\DARVENTO EX\"" \
    "host-viewer ../qvrhoststandin.exe \"{cwd}\\viewer-convert\"" \
    "answer 1569" "limit 60" "start Vexlor.exe \"{cwd}\\SAMPLE.QVR\"" \
    "window property 66EB1B9B-A229-45c6-BBC3-569E5B94D98A" \
    "wait-enabled 1371 1" "watch 1371" "click 1371" \
    "wait-caption 1371 Cancel" "wait-caption 1371 \"Convert all\"" \
    "wait-file \"{cwd}\\SAMPLE_1.TIF\"" "wait-file \"{cwd}\\viewer-convert\\call-1.txt\"" \
    "limit 10" "close 0" "expect-reg \"HKCU\\Software\\QUORIVAN\\DARVENTO EX\" WINDOWRECT" ||
    fail "the driver's steps"

if [ -f SAMPLE_1.TIF ]; then
    info=$(tiffinfo SAMPLE_1.TIF 2>&1) || fail "tiffinfo cannot read SAMPLE_1.TIF: $info"
    grep -q "Bits/Sample: 16" <<<"$info" || fail "SAMPLE_1.TIF: not of 16 bits a sample"
    grep -q "Samples/Pixel: 3" <<<"$info" || fail "SAMPLE_1.TIF: not of 3 samples a pixel"
    grep -q "ICC Profile: <present>" <<<"$info" || fail "SAMPLE_1.TIF: no ICC profile"
else
    fail "no SAMPLE_1.TIF beside the raw file"
fi
others=$(find . -maxdepth 1 -name 'SAMPLE_*' ! -name SAMPLE_1.TIF)
[ -z "$others" ] || fail "other outputs:" $others

# The viewer was handed the folder that holds the output.
folder="Z:$(pwd | tr / '\\')"
record=viewer-convert/call-1.txt
if [ -f "$record" ]; then
    handed=$(tr -d '\r' <"$record" | sed -n 's/^arg1=//p')
    [ "${handed,,}" = "${folder,,}" ] || [ "${handed,,}" = "${folder,,}\\" ] ||
        fail "the viewer was handed \"$handed\", not the folder $folder"
else
    fail "the viewer was not started"
fi
exit $status
