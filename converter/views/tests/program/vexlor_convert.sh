#!/usr/bin/env bash
# Vexlor.exe in the test installation converts the sample's raw file, worked
# by the driver (testkit/driver) from an empty settings key with the stand-in
# host viewer registered: "Convert all" (1371) is enabled once the preview is
# developed, reads "Cancel" while the file is converted and "Convert all"
# after; WM_CLOSE then ends the program with 0 and its window's rectangle is
# in the registry.  The output beside the raw file, SAMPLE_1.TIF (numbered, as
# every output in the raw file's own folder), is read with tiffinfo: 3 samples
# of 16 bits and an ICC profile.  Two starts:
#
#   raw file    started with SAMPLE.QVR itself: no viewer is known, the output
#               is handed to none
#   path list   started as the host viewer starts it, with a list of paths
#               naming SAMPLE.QVR: the viewer found under App Paths (the
#               stand-in) is handed the folder that holds the output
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
folder="Z:$(pwd | tr / '\\')"
status=0
fail() {
    echo "FAIL $*"
    status=1
}

# convert_sample NAME DOCUMENT: one start with DOCUMENT (a path from the
# installation), the conversion and the checks of its output; the viewer's
# records go to viewer-NAME.
convert_sample() {
    local name=$1 document=$2
    # Outputs of earlier runs would take the first number.
    rm -rf "viewer-$name" SAMPLE_*.*
    "$QVR_WINEXEC" "$bin/qvrdriver.exe" \
        "reg-clear \"HKCU\\Software\\QUORIVAN\\DARVENTO EX\"" \
        "host-viewer ../qvrhoststandin.exe \"{cwd}\\viewer-$name\"" \
        "answer 1569" "limit 60" "start Vexlor.exe \"{cwd}\\$document\"" \
        "window property 66EB1B9B-A229-45c6-BBC3-569E5B94D98A" \
        "wait-enabled 1371 1" "watch 1371" "click 1371" \
        "wait-caption 1371 Cancel" "wait-caption 1371 \"Convert all\"" \
        "wait-file \"{cwd}\\SAMPLE_1.TIF\"" \
        "limit 10" "close 0" "expect-reg \"HKCU\\Software\\QUORIVAN\\DARVENTO EX\" WINDOWRECT" ||
        fail "$name: the driver's steps"
    if [ -f SAMPLE_1.TIF ]; then
        local info
        info=$(tiffinfo SAMPLE_1.TIF 2>&1) || fail "$name: tiffinfo cannot read SAMPLE_1.TIF: $info"
        grep -q "Bits/Sample: 16" <<<"$info" || fail "$name: SAMPLE_1.TIF is not of 16 bits a sample"
        grep -q "Samples/Pixel: 3" <<<"$info" || fail "$name: SAMPLE_1.TIF is not of 3 samples a pixel"
        grep -q "ICC Profile: <present>" <<<"$info" || fail "$name: SAMPLE_1.TIF has no ICC profile"
    else
        fail "$name: no SAMPLE_1.TIF beside the raw file"
    fi
    local others
    others=$(find . -maxdepth 1 -name 'SAMPLE_*' ! -name SAMPLE_1.TIF)
    [ -z "$others" ] || fail "$name: other outputs:" $others
}

convert_sample raw SAMPLE.QVR
[ ! -e viewer-raw/call-1.txt ] || fail "raw file: a viewer was started: $(tr -d '\r' <viewer-raw/call-1.txt)"

# The program reads the list and deletes it.
printf '%s\r\n' "$folder\\SAMPLE.QVR" >SAMPLE.tmp
convert_sample list SAMPLE.tmp
[ ! -e SAMPLE.tmp ] || fail "path list: the list was left behind"
# The viewer's record is written whole; the program waits for the viewer's
# start before it goes on, so the record is there once the output is.
record=viewer-list/call-1.txt
if [ -f "$record" ]; then
    handed=$(tr -d '\r' <"$record" | sed -n 's/^arg1=//p')
    [ "${handed,,}" = "${folder,,}" ] || [ "${handed,,}" = "${folder,,}\\" ] ||
        fail "path list: the viewer was handed \"$handed\", not the folder $folder"
else
    fail "path list: the viewer was not started"
fi
exit $status
