#!/usr/bin/env bash
# vexlite converts raw files end to end, worked by the driver
# (testkit/driver) from an empty settings key:
#
#   convert  beside RD0ADF36.DLL and the client sample's parameter and
#            language files, with the sample's raw file as A.QVR in a folder
#            that already holds A_1.JPG: the button reads "Convert all",
#            pressing it writes A_2.TIF (A_1.JPG untouched), an 8-bit RGB TIFF
#            with the light edition's Software text at 72 dpi whose pixels are
#            those KVQvrMantaray writes for the file with format 0 when called
#            directly (lightreference);
#   cancel   beside the fake development library as the camera's library,
#            whose first KVQvrMantaray reports until the callback cancels
#            (its partial output there meanwhile): the button reads "Cancel"
#            during the conversion, pressing it shows "Conversion is
#            canceled.", leaves no output and gives "Convert all" back with
#            the entry still current; the next press converts the same entry
#            to the same name;
#   mixed    three cameras queued in one start: the sample's KV712502 file,
#            a file of a camera without a library, and a KV712401 file
#            written as that camera writes it, beside RD0ADF36 and RD0ADED1
#            with their parameter files: the middle one is refused with
#            "... is an unsupported CCD-RAW file." and the queue goes on;
#            Convert all writes the other two, each with the pixels its own
#            library writes when called directly, and the program keeps
#            running;
#   host     started as the host viewer starts it, with an XML list naming
#            A.QVR whose mypath is the stand-in viewer (registered for the
#            run): the program reads the list and deletes it, Convert all
#            writes A_2.TIF and the stand-in receives the answer list naming
#            it as the current file.
#
#   light_convert_program.sh <program folder> <sample folder> convert|cancel|mixed|host
#
# QVR_WINEXEC starts the Windows programs (cmake/Testing.cmake).
set -euo pipefail
bin=${1:?usage: light_convert_program.sh <program folder> <sample folder> convert|cancel|mixed|host}
sample=${2:?usage: light_convert_program.sh <program folder> <sample folder> convert|cancel|mixed|host}
mode=${3:?usage: light_convert_program.sh <program folder> <sample folder> convert|cancel|mixed|host}
# shellcheck source=../../../testkit/tools/fixture_setup.sh
source "${BASH_SOURCE%/*}/../../../testkit/tools/fixture_setup.sh"
require_tools tiffinfo exiftool compare perl
windows_path() { echo "Z:$(cd "$(dirname "$1")" && pwd | tr / '\\')\\$(basename "$1")"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
program=$work/program
data=$work/data
mkdir -p "$program" "$data"
cp "$bin/vexlite.exe" "$bin/RD0ADF36.DLL" "$sample/RD0ADF36.QCP" "$sample/RD0ADF36.QCL" "$program/"
cp "$sample/SAMPLE.QVR" "$data/A.QVR"
printf 'not a picture' >"$data/A_1.JPG"
status=0
fail() {
    echo "FAIL $*"
    status=1
}

log=$work/driver.log
# A run ends when the button reads "Convert all" again: it is disabled for a
# moment between two entries while it still reads "Cancel", so a wait for the
# disabled button alone can end while the last file is still being written.
# The files the program is started with.
queued="\"$(windows_path "$data/A.QVR")\""
# Steps before the start.
before=()
# The driver's steps between the start and the close, from the program folder.
drive() {
    (cd "$program" && "$QVR_WINEXEC" "$bin/qvrdriver.exe" \
        "log \"$(windows_path "$log")\"" \
        "reg-clear \"HKCU\\Software\\QUORIVAN\\DARVENTO EX\"" \
        "limit 60" \
        "${before[@]}" \
        "start vexlite.exe $queued" \
        "window property 4B4E04F0-172D-30e8-50D0-63C7E65B649C" \
        "$@" \
        "close 0") >/dev/null 2>&1 || fail "the driver: $(tr -d '\r' <"$log" 2>/dev/null | grep FAIL || echo 'no log')"
}

if [ "$mode" = cancel ]; then
    # A raw file of the fake's camera (its library name is RD0f423f).
    perl -pe 's/KV712502/KV999999/g' "$sample/SAMPLE.QVR" >"$data/A.QVR"
    cp "$bin/standins/FakeDevLibraryLight.DLL" "$program/RD0f423f.DLL"
    printf 'entries = sRGB IEC61966-2.1/0/\nuntil_cancel = 1 0\n' >"$program/RD0f423f.script"
    partial=$(windows_path "$data/A_2.TIF")
    drive "wait-enabled 1371 1" "click 1371" "wait-file \"$partial\"" "expect-caption 1371 Cancel" "click 1371" \
        "dialog 65535 \"Conversion is canceled.\"" "wait-gone \"$partial\"" "wait-caption 1371 \"Convert all\"" \
        "wait-enabled 1371 1" "click 1371" "wait-enabled 1371 0" "expect-caption 1371 \"Convert all\""
    calls=$(tr -d '\r' <"$program/RD0f423f.log" | grep -o 'KVQvrMantaray(.*' || true)
    output=$(windows_path "$data/A_2.TIF")
    expected="KVQvrMantaray(set,\"$output\",\"QUORIVAN DARVENTO LE Ver.3.0\",stray=0,1,72,1,72,0,0,0,0)"
    [ "$calls" = "$expected = -11"$'\n'"$expected = 0" ] ||
        fail "the conversions: expected one cancelled and one written into A_2.TIF, the library saw:"$'\n'"$calls"
    [ $status -eq 0 ] && echo "vexlite cancelled the conversion and converted the entry again: all checks passed"
    exit $status
fi

# same_as_library LIBRARY RAW OUTPUT: OUTPUT holds the pixels LIBRARY writes
# for RAW when called directly.
same_as_library() {
    local reference=$work/REFERENCE-$(basename "$3")
    if "$QVR_WINEXEC" "$bin/lightreference.exe" "$(windows_path "$1")" "$(windows_path "$2")" \
        "$(windows_path "$reference")"; then
        differing=$(compare -quiet -metric AE "$3[0]" "$reference[0]" null: 2>&1) || true
        [ "${differing%% *}" = 0 ] || fail "$(basename "$3"): $differing pixels differ from $(basename "$1")'s own conversion"
    else
        fail "$(basename "$1")'s own conversion of $(basename "$2") failed"
    fi
}

if [ "$mode" = host ]; then
    viewer=$work/viewer
    mkdir -p "$viewer"
    list=$data/list.xml
    printf '<?xml version="1.0"?>\r\n<filelist>\r\n<guid update="0">{LIGHT-HOST}</guid>\r\n<mypath>%s</mypath>\r\n<lang>1033</lang>\r\n<filename rot="0">\r\n%s\r\n</filename>\r\n</filelist>\r\n' \
        "$(windows_path "$bin/qvrhoststandin.exe")" "$(windows_path "$data/A.QVR")" >"$list"
    before=("host-viewer \"$(windows_path "$bin/qvrhoststandin.exe")\" \"$(windows_path "$viewer")\"")
    queued="\"$(windows_path "$list")\""
    drive "wait-enabled 1371 1" "click 1371" "wait-file \"$(windows_path "$data/A_2.TIF")\"" \
        "wait-file \"$(windows_path "$viewer/list-1.xml")\""
    [ ! -e "$list" ] || fail "the host's list was left behind"
    if [ -f "$viewer/list-1.xml" ]; then
        answer=$(tr -d '\r' <"$viewer/list-1.xml")
        grep -qF "$(windows_path "$data/A_2.TIF")" <<<"$answer" || fail "the answer list does not name A_2.TIF:"$'\n'"$answer"
        grep -q 'current="1"' <<<"$answer" || fail "the answer list has no current=\"1\":"$'\n'"$answer"
    else
        fail "the stand-in viewer received no list"
    fi
    [ $status -eq 0 ] && echo "vexlite answered the host's list with A_2.TIF: all checks passed"
    exit $status
fi

if [ "$mode" = mixed ]; then
    # KV712401's file and RD0ADED1's parameter files, as that camera and the
    # library's installation have them.
    ded1=$work/ded1
    mkdir -p "$ded1"
    "$QVR_WINEXEC" "$bin/qvrsample.exe" --build RD0ADED1 --as-camera --tables-as-patches \
        --profile "$(windows_path "$bin/testdata/icc/srgb.icc")" "$(windows_path "$ded1")" ||
        { fail "qvrsample could not write the KV712401 sample"; exit 1; }
    cp "$bin/RD0ADED1.DLL" "$ded1/RD0ADED1.QCP" "$ded1/RD0ADED1.QCL" "$program/"
    cp "$ded1/SAMPLE.QVR" "$data/C.QVR"
    perl -pe 's/KV712502/KV999999/g' "$sample/SAMPLE.QVR" >"$data/B.QVR"
    rm -f "$data/A_1.JPG"
    queued="$queued \"$(windows_path "$data/B.QVR")\" \"$(windows_path "$data/C.QVR")\""
    drive "wait-enabled 1371 1" "click 1371" "dialog 65535 \"B.QVR is an unsupported CCD-RAW file.
Queuing of this CCD-RAW file is skipped.\"" \
        "wait-file \"$(windows_path "$data/C_1.TIF")\"" "wait-caption 1371 \"Convert all\"" "wait-enabled 1371 0"
    for f in A C; do
        [ -f "$data/${f}_1.TIF" ] || fail "no ${f}_1.TIF"
    done
    ls "$data" | grep -q '^B_' && fail "the refused file has an output: $(ls "$data")"
    [ -f "$data/A_1.TIF" ] && same_as_library "$program/RD0ADF36.DLL" "$data/A.QVR" "$data/A_1.TIF"
    [ -f "$data/C_1.TIF" ] && same_as_library "$program/RD0ADED1.DLL" "$data/C.QVR" "$data/C_1.TIF"
    [ $status -eq 0 ] && echo "vexlite converted the files of two cameras in one queue and refused the third: all checks passed"
    exit $status
fi

drive "wait-enabled 1371 1" "expect-caption 1371 \"Convert all\"" "click 1371" \
    "wait-file \"$(windows_path "$data/A_2.TIF")\"" "wait-caption 1371 \"Convert all\"" "wait-enabled 1371 0"

out=$data/A_2.TIF
[ -f "$out" ] || { fail "no A_2.TIF"; ls -l "$data"; exit 1; }
[ "$(cat "$data/A_1.JPG")" = "not a picture" ] || fail "A_1.JPG was changed"
[ ! -e "$data/A_1.TIF" ] || fail "A_1.TIF was written although A_1.JPG holds the number"

info=$(tiffinfo -0 "$out" 2>/dev/null)
grep -q "Bits/Sample: 8" <<<"$info" || fail "A_2.TIF: not 8 bits a sample"
grep -q "Samples/Pixel: 3" <<<"$info" || fail "A_2.TIF: not 3 samples a pixel"
grep -q "Photometric Interpretation: RGB" <<<"$info" || fail "A_2.TIF: not RGB"
software=$(exiftool -s3 -Software "$out")
[ "$software" = "QUORIVAN DARVENTO LE Ver.3.0" ] || fail "A_2.TIF: Software \"$software\""
resolution=$(exiftool -s3 -XResolution -YResolution -ResolutionUnit "$out" | tr '\n' ' ')
[ "$resolution" = "72 72 inches " ] || fail "A_2.TIF: resolution \"$resolution\""

reference=$work/REFERENCE.TIF
if "$QVR_WINEXEC" "$bin/lightreference.exe" "$(windows_path "$program/RD0ADF36.DLL")" \
    "$(windows_path "$data/A.QVR")" "$(windows_path "$reference")"; then
    differing=$(compare -quiet -metric AE "$out[0]" "$reference[0]" null: 2>&1) || true
    [ "${differing%% *}" = 0 ] || fail "A_2.TIF: $differing pixels differ from the library's own conversion"
else
    fail "the library's own conversion failed"
fi
[ $status -eq 0 ] && echo "vexlite converted A.QVR into A_2.TIF: all checks passed"
exit $status
