#!/usr/bin/env bash
# The acceptance run: every deliverable end to end on a sample set made in a
# fresh folder.  scripts/run calls it after its sample job; the ctest test
# "acceptance" (label acceptance) runs it in each Windows build.
#
#   acceptance.sh <folder of the built programs> <work folder>
#
# The work folder is emptied first, then holds:
#   samples/      one raw file per camera (the develop sample of its library's
#                 build, written as the camera writes it) and embedded/, each
#                 file's embedded JPEG as the generator made it
#   install/      the installation: the eleven deliverables together, the
#                 libraries' parameter and language files, and the stand-ins
#                 of what lies outside the suite (ICC and 16-bit TIFF libraries)
#   host/         the stand-in host viewer, registered under App Paths for
#                 each program run, and the records of its calls
#   reference/    what each library writes when called directly
#   runs/<run>/   fresh copies of the sample files and the run's outputs
#   screenshots/  each window program after its run (where Xvfb is installed)
#   logs/         the output of every step; table.txt, the table printed last
#
# One line per deliverable and run: what ran, what was checked, pass or FAIL,
# and its time.  Runs listed in PENDING wait for work not yet on this branch:
# they run and are reported, but do not fail the whole (a pending run that
# passes says so, and leaves the list).  Exits 1 when any other run fails.
#
# Needs QVR_WINEXEC (and the Wine environment of scripts/common.sh's wine_env
# or cmake/Testing.cmake), tiffinfo, exiftool, djpeg and ImageMagick.
set -uo pipefail
BIN=$(cd "${1:?usage: acceptance.sh <bin folder> <work folder>}" && pwd)
WORK=${2:?usage: acceptance.sh <bin folder> <work folder>}
: "${QVR_WINEXEC:?QVR_WINEXEC names the program starter (scripts/winexec)}"
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The runs that wait for another change, with the change they wait for.
declare -A PENDING=(
)

# Library build, its camera and the sample file's name.
BUILDS=(RD0ADF36 RD0ADED1 RD0ADDA5 RD0ADED2 RD0ADF35)
declare -A CAMERA=([RD0ADF36]=KV712502 [RD0ADED1]=KV712401 [RD0ADDA5]=KV712101 [RD0ADED2]=KV712402 [RD0ADF35]=KV712501)
# What the sample's embedded JPEG says of the shot (devsample's defaults).
EXPECT_ISO=200
EXPECT_EXPOSURE=1/60
EXPECT_FLASH="No Flash"

# The output specifications and format words the converters ask the
# libraries for, as the references are made: the full converter's defaults
# with an empty settings key (the output-format dialog's first colour space,
# Adobe RGB; 16-bit TIFF with profile) and the light converter's sRGB 8-bit TIFF.
VEXLOR_SPEC="QUORIVAN Adobe RGB (1998)/0/"
VEXLOR_FORMAT=0xC0000001
JPEG_FINE_FORMAT=0x40000002
VEXLITE_SPEC="sRGB IEC61966-2.1/0/"
VEXLITE_FORMAT=0x40000000
VEXLOR_SOFTWARE="QUORIVAN DARVENTO EX Ver.3.0"
VEXLITE_SOFTWARE="QUORIVAN DARVENTO LE Ver.3.0"
# The format list (1379) entry of "8bit Exif-JPEG (FINE)" in Adobe RGB (after
# "16bit TIFF"), and the instance properties of the windows.
VEXLOR_JPEG_FINE_ENTRY=1
VEXLOR_WINDOW="window property 66EB1B9B-A229-45c6-BBC3-569E5B94D98A"
VEXLITE_WINDOW="window property 4B4E04F0-172D-30e8-50D0-63C7E65B649C"
PRESKALD_WINDOW="window property {F413EC23-0C6C-47ed-B437-21635CF03616}"
MIRELDA_WINDOW="window property {86E9D85C-B575-4dcf-96FB-0E278F78DFC2}"
SETTINGS_KEY='HKCU\Software\QUORIVAN\DARVENTO EX'

rm -rf "$WORK"
mkdir -p "$WORK"/{samples/embedded,install,host,reference,runs,screenshots,logs}
WORK=$(cd "$WORK" && pwd)
TABLE=$WORK/logs/table.txt
: >"$TABLE"
failures=0

# The Windows (Z:) path of a host path.
winpath() { echo "Z:$(tr / '\\' <<<"$1")"; }
win() { timeout 300 "$QVR_WINEXEC" "$@"; }

# ---- the table --------------------------------------------------------------

# row RUN WHAT CHECKED RESULT SECONDS: one line of the table, printed at once.
row() {
    local run=$1 what=$2 checked=$3 result=$4 seconds=$5 note=""
    if [ -n "${PENDING[$run]:-}" ]; then
        if [ "$result" = pass ]; then
            note=" (listed as pending: take it off the list)"
        else
            result="not yet passing"
            note=" (waits for ${PENDING[$run]})"
        fi
    elif [ "$result" != pass ]; then
        failures=$((failures + 1))
    fi
    printf '%-26s %-44s %-80s %s %ds%s\n' "$run" "$what" "$checked" "$result" "$seconds" "$note" | tee -a "$TABLE"
}

# A run's checks call check_fail with the reason; the run's row says FAIL
# and its log keeps every reason.
run_failed=0
check_fail() {
    echo "FAIL: $*" >>"$RUN_LOG"
    run_failed=1
}
# run_begin NAME: starts the clock and the log of one run.
run_begin() {
    RUN=$1
    RUN_LOG=$WORK/logs/$1.log
    : >"$RUN_LOG"
    run_failed=0
    RUN_START=$SECONDS
}
run_end() {
    local what=$1 checked=$2
    row "$RUN" "$what" "$checked" "$([ $run_failed = 0 ] && echo pass || echo FAIL)" $((SECONDS - RUN_START))
}
# step CMD...: runs a command into the run's log; a failure fails the run.
step() {
    echo "\$ $*" >>"$RUN_LOG"
    "$@" >>"$RUN_LOG" 2>&1 || { check_fail "$* (exit $?)"; return 1; }
}

# ---- independent checks of one output ----------------------------------------

# tiff_is FILE BITS WIDTH HEIGHT: RGB, 3 samples of BITS bits, the size.
tiff_is() {
    local f=$1 bits=$2 width=$3 height=$4 info
    [ -f "$f" ] || { check_fail "$(basename "$f") missing"; return; }
    info=$(tiffinfo -0 "$f" 2>/dev/null)
    grep -q "Bits/Sample: $bits\$" <<<"$info" || check_fail "$(basename "$f"): not $bits bits a sample"
    grep -q "Samples/Pixel: 3" <<<"$info" || check_fail "$(basename "$f"): not 3 samples a pixel"
    grep -q "Photometric Interpretation: RGB" <<<"$info" || check_fail "$(basename "$f"): not RGB"
    [ -z "$width" ] || grep -q "Image Width: $width Image Length: $height" <<<"$info" ||
        check_fail "$(basename "$f"): not ${width} x ${height}"
}

# exif_is FILE SOFTWARE KIND: SOFTWARE and 72 dpi; KIND exif: the shot's ISO,
# exposure time and flash as generated (8-bit TIFF and JPEG carry an Exif
# block); KIND icc: an ICC profile (the 16-bit TIFF, a plain TIFF).
exif_is() {
    local f=$1 software=$2 kind=$3 out
    out=$(exiftool -s -s -s -f -ISO -ExposureTime -Flash -Software -XResolution -YResolution -ICC_Profile:ProfileDescription "$f" 2>&1)
    echo "exiftool $(basename "$f"): $(tr '\n' '|' <<<"$out")" >>"$RUN_LOG"
    mapfile -t v <<<"$out"
    if [ "$kind" = exif ]; then
        [ "${v[0]:-}" = "$EXPECT_ISO" ] || check_fail "$(basename "$f"): ISO ${v[0]:-}"
        [ "${v[1]:-}" = "$EXPECT_EXPOSURE" ] || check_fail "$(basename "$f"): exposure time ${v[1]:-}"
        [ "${v[2]:-}" = "$EXPECT_FLASH" ] || check_fail "$(basename "$f"): flash ${v[2]:-}"
    fi
    [ "${v[3]:-}" = "$software" ] || check_fail "$(basename "$f"): Software \"${v[3]:-}\""
    [ "${v[4]:-}" = 72 ] && [ "${v[5]:-}" = 72 ] || check_fail "$(basename "$f"): resolution ${v[4]:-} x ${v[5]:-}"
    if [ "$kind" = icc ] && [ "${v[6]:--}" = - ]; then check_fail "$(basename "$f"): no ICC profile"; fi
}

# same_pixels A B: ImageMagick finds no differing pixel.
same_pixels() {
    local d
    d=$(compare -quiet -metric AE "$1[0]" "$2[0]" null: 2>&1)
    [ "${d%% *}" = 0 ] || check_fail "$(basename "$1"): $d pixels differ from $(basename "$2")"
}

# same_jpeg_pixels A B: djpeg decodes both to the same bytes.
same_jpeg_pixels() {
    if djpeg -outfile "$1.ppm" "$1" && djpeg -outfile "$2.ppm" "$2"; then
        cmp -s "$1.ppm" "$2.ppm" || check_fail "$(basename "$1") decodes otherwise than $(basename "$2")"
    else
        check_fail "djpeg cannot decode $(basename "$1") or $(basename "$2")"
    fi
    rm -f "$1.ppm" "$2.ppm"
}

jpeg_decodes() { djpeg -outfile /dev/null "$1" 2>>"$RUN_LOG" || check_fail "djpeg cannot decode $(basename "$1")"; }

# ---- the window programs, worked by the driver --------------------------------

XVFB=0
if command -v Xvfb >/dev/null && command -v import >/dev/null && command -v convert >/dev/null; then XVFB=1; fi
display=
xvfb_pid=
driver_pid=
cleanup() {
    [ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    return 0
}
trap cleanup EXIT

xvfb_up() {
    local f="$WORK/logs/display.$RUN"
    rm -f "$f"
    Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$f" 2>>"$RUN_LOG" &
    xvfb_pid=$!
    local deadline=$((SECONDS + 20))
    while [ ! -s "$f" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    [ -s "$f" ] || { check_fail "Xvfb did not start"; kill "$xvfb_pid" 2>/dev/null; xvfb_pid=; return 1; }
    display=:$(cat "$f")
    rm -f "$f"
}

# drive NAME FOLDER STEP...: the driver works a program from FOLDER (the
# program file named relative to it) with the stand-in viewer registered and
# its records in host/NAME; the driver's log lands in logs/NAME.driver.log.
# Under Xvfb the program's window is taken into screenshots/NAME.png after the
# steps, before it is closed (the last step must be a close).  Answers
# whether the driver ended with "done".
#
# A step "@handover" stands for: wait until the script's second start of the
# program (handover FILE) has handed its file over.
drive() {
    local name=$1 folder=$2
    shift 2
    local log="$WORK/logs/$name.driver.log" ready="$WORK/logs/$name.ready" handed="$WORK/logs/$name.handed"
    rm -f "$log" "$ready" "$handed"
    local steps=("log \"$(winpath "$log")\"" "host-viewer \"$(winpath "$WORK/host/qvrhoststandin.exe")\" \"$(winpath "$WORK/host/$name")\"")
    local s last
    last=${*: -1}
    for s in "${@:1:$#-1}"; do
        if [ "$s" = @handover ]; then steps+=("wait-file \"$(winpath "$handed")\"")
        else steps+=("$s"); fi
    done
    if [ $XVFB = 1 ] && xvfb_up; then
        steps+=("redraw" "rect \"$(winpath "$ready")\"" "limit 60" "wait-gone \"$(winpath "$ready")\"" "limit 20" "$last")
        (cd "$folder" && env DISPLAY="$display" timeout 900 "$QVR_WINEXEC" explorer "/desktop=qvracc$$,1024x768,x11" \
            "$BIN/qvrdriver.exe" "${steps[@]}" >>"$RUN_LOG" 2>&1) &
        driver_pid=$!
        drive_wait "$name" "$ready" "$handed"
        if [ -s "$ready" ]; then
            local left top width height
            read -r left top width height < <(tr -d '\r' <"$ready")
            DISPLAY=$display import -window root "$WORK/logs/$name.shot.png" 2>>"$RUN_LOG" &&
                convert "$WORK/logs/$name.shot.png" -crop "${width}x${height}+${left}+${top}" +repage \
                    "$WORK/screenshots/$name.png" 2>>"$RUN_LOG" || check_fail "no screenshot of $name"
            rm -f "$ready" "$WORK/logs/$name.shot.png"
        fi
        wait "$driver_pid"
        driver_pid=
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    else
        steps+=("$last")
        (cd "$folder" && timeout 900 "$QVR_WINEXEC" "$BIN/qvrdriver.exe" "${steps[@]}" >>"$RUN_LOG" 2>&1) &
        driver_pid=$!
        drive_wait "$name" "" "$handed"
        wait "$driver_pid"
        driver_pid=
    fi
    if ! tail -n 1 "$log" 2>/dev/null | tr -d '\r' | grep -qx done; then
        check_fail "the driver of $name: $(grep FAIL "$log" 2>/dev/null | tr -d '\r' | tail -n 1)"
        return 1
    fi
}

# Waits for the driver's end, or (under Xvfb) its rectangle file; hands a
# file over by a second start when the steps wait for one.
drive_wait() {
    local name=$1 ready=$2 handed=$3 log="$WORK/logs/$1.driver.log"
    while kill -0 "$driver_pid" 2>/dev/null; do
        [ -n "$ready" ] && [ -s "$ready" ] && return
        if [ -n "${HANDOVER:-}" ] && [ ! -f "$handed" ] && grep -q "wait-file.*$(basename "$handed")" "$log" 2>/dev/null; then
            echo "second start: $HANDOVER_PROGRAM $HANDOVER" >>"$RUN_LOG"
            # On the first start's desktop, where the second finds its window.
            local on=("$QVR_WINEXEC")
            [ -n "$ready" ] && on=(env DISPLAY="$display" "$QVR_WINEXEC" explorer "/desktop=qvracc$$,1024x768,x11")
            (cd "$(dirname "$HANDOVER_PROGRAM")" && timeout 300 "${on[@]}" "$HANDOVER_PROGRAM" "$(winpath "$HANDOVER")") \
                >>"$RUN_LOG" 2>&1 || check_fail "the second start of $(basename "$HANDOVER_PROGRAM") ended with $?"
            : >"$handed"
        fi
        sleep 0.2
    done
}

# fresh RUN FILE...: a run folder holding fresh copies of the sample files.
fresh() {
    local dir=$WORK/runs/$1 f
    shift
    mkdir -p "$dir"
    for f in "$@"; do cp "$WORK/samples/$f" "$dir/$f"; done
    echo "$dir"
}

# ---- 1. the sample set -----------------------------------------------------------

run_begin sample-set
for b in "${BUILDS[@]}"; do
    cam=${CAMERA[$b]}
    gen=$WORK/logs/gen-$b
    mkdir -p "$gen"
    step win "$BIN/qvrsample.exe" --build "$b" --as-camera --tables-as-patches --profile "$(winpath "$BIN/testdata/icc/srgb.icc")" \
        --raw "$cam.QVR" --jpeg "$(winpath "$WORK/samples/embedded/$cam.JPG")" "$(winpath "$gen")" || continue
    mv "$gen/$cam.QVR" "$WORK/samples/$cam.QVR"
    mv "$gen/$b.QCP" "$gen/$b.QCL" "$WORK/install/"
    [ "$(head -c 28 "$WORK/samples/$cam.QVR" | tail -c 8)" = "$cam" ] || check_fail "$cam.QVR names another camera"
done
run_end "qvrsample: five raw files, parameter files" "one file per camera, camera id in the header, .QCP/.QCL per library"

run_begin installation
for f in Vexlor.exe vexlite.exe RD0ADF36.DLL RD0ADED1.DLL RD0ADDA5.DLL RD0ADED2.DLL RD0ADF35.DLL KVQvrCmp.DLL \
    preskald.exe mirelda.exe KVISTOOL.DLL; do
    if [ -f "$BIN/$f" ]; then cp "$BIN/$f" "$WORK/install/"; else check_fail "$f was not built"; fi
done
# The stand-ins of the ICC profile library and the 16-bit TIFF library.
for f in KVDVTICC.DLL KVTiff16.DLL; do
    cp "$BIN/standins/$f" "$WORK/install/" || check_fail "no stand-in $f"
done
cp "$BIN/qvrhoststandin.exe" "$WORK/host/"
run_end "installation folder" "11 deliverables, 5 x .QCP/.QCL, the stand-in viewer"

# ---- 2. each library called directly: the reference pictures ---------------------

for b in "${BUILDS[@]}"; do
    cam=${CAMERA[$b]}
    run_begin "library-$b"
    lib=$(winpath "$WORK/install/$b.DLL")
    raw=$(winpath "$WORK/samples/$cam.QVR")
    step win "$BIN/qvrclient.exe" --picture barracuda "$lib" "$raw" "$VEXLOR_SPEC" $VEXLOR_FORMAT \
        "$(winpath "$WORK/reference/${cam}_16.TIF")"
    step win "$BIN/qvrclient.exe" --picture mantaray "$lib" "$raw" "$VEXLITE_SPEC" $VEXLITE_FORMAT \
        "$(winpath "$WORK/reference/${cam}_8.TIF")"
    step win "$BIN/qvrclient.exe" --picture barracuda "$lib" "$raw" "$VEXLOR_SPEC" $JPEG_FINE_FORMAT \
        "$(winpath "$WORK/reference/${cam}_FINE.JPG")" && jpeg_decodes "$WORK/reference/${cam}_FINE.JPG"
    tiff_is "$WORK/reference/${cam}_16.TIF" 16 "" ""
    tiff_is "$WORK/reference/${cam}_8.TIF" 8 "" ""
    [ -f "$WORK/reference/${cam}_16.TIF" ] && exif_is "$WORK/reference/${cam}_16.TIF" "qvrclient 1.0" icc
    [ -f "$WORK/reference/${cam}_8.TIF" ] && exif_is "$WORK/reference/${cam}_8.TIF" "qvrclient 1.0" exif
    run_end "$b on $cam.QVR (qvrclient)" "Barracuda 16-bit TIFF, JPEG FINE, Mantaray 8-bit TIFF: tiffinfo, exiftool, ICC, djpeg"
done

# ---- 3. the tools ------------------------------------------------------------------

CAMS=()
for b in "${BUILDS[@]}"; do CAMS+=("${CAMERA[$b]}.QVR"); done

# be32 FILE OFFSET: the big-endian word at OFFSET; flags FILE: the two plane
# sets' compressed flags.
be32() { od -An -tu1 -j"$2" -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}'; }
flags() { echo "$(be32 "$1" 108) $(be32 "$1" 136)"; }

run_begin preskald
dir=$(fresh preskald "${CAMS[@]}")
args=()
for f in "${CAMS[@]}"; do args+=("\"$(winpath "$dir/$f")\""); done
drive preskald "$WORK/install" "limit 60" "start preskald.exe ${args[*]}" "$PRESKALD_WINDOW" "click 1001" \
    "limit 300" "wait-caption 59393 Completed." "close 0"
for b in "${BUILDS[@]}"; do
    cam=${CAMERA[$b]}
    out=$dir/COMPRESS_1/$cam.QVR
    [ -f "$out" ] || { check_fail "COMPRESS_1\\$cam.QVR missing"; continue; }
    [ "$(head -c 20 "$out" | tail -c 4)" = 0201 ] || check_fail "$cam.QVR: not a 0201 file"
    # A plain source's plane set 1 becomes bzip2 data behind its size word;
    # an already compressed source keeps its compressed flags.
    if [ "$(flags "$dir/$cam.QVR")" = "0 0" ]; then
        [ "$(flags "$out")" != "0 0" ] && [ "$(dd if="$out" bs=1 skip=$(($(be32 "$out" 100) + 4)) count=3 2>/dev/null)" = BZh ] ||
            check_fail "$cam.QVR: plane set 1 not compressed"
    else
        [ "$(flags "$out")" = "$(flags "$dir/$cam.QVR")" ] || check_fail "$cam.QVR: compressed flags $(flags "$out") not the source's"
    fi
    # The library develops the compressed file to the source's pixels.
    step win "$BIN/qvrclient.exe" --picture mantaray "$(winpath "$WORK/install/$b.DLL")" "$(winpath "$out")" \
        "$VEXLITE_SPEC" $VEXLITE_FORMAT "$(winpath "$dir/${cam}_C8.TIF")" &&
        same_pixels "$dir/${cam}_C8.TIF" "$WORK/reference/${cam}_8.TIF"
done
run_end "preskald on the five files" "COMPRESS_1\\<name>.QVR, bzip2 sections, same pixels through the library"

run_begin mirelda
dir=$(fresh mirelda "${CAMS[@]}")
args=()
for f in "${CAMS[@]}"; do args+=("\"$(winpath "$dir/$f")\""); done
drive mirelda "$WORK/install" "limit 60" "start mirelda.exe ${args[*]}" "$MIRELDA_WINDOW" "click 1001" \
    "limit 300" "wait-caption 59393 \"Extracting is completed.\"" "close 0"
for b in "${BUILDS[@]}"; do
    cam=${CAMERA[$b]}
    out=$dir/${cam}_1.JPG
    [ -f "$out" ] || { check_fail "${cam}_1.JPG missing"; continue; }
    cmp -s "$out" "$WORK/samples/embedded/$cam.JPG" || check_fail "${cam}_1.JPG differs from the generator's JPEG"
    jpeg_decodes "$out"
done
run_end "mirelda on the five files" "<name>_1.JPG byte for byte the embedded JPEG, djpeg"

run_begin kvistool
step win "$BIN/qvrinstallerstandin.exe" "$(winpath "$WORK/install")"
run_end "KVISTOOL.DLL (installer stand-in)" "five exports: results, values, texts, scratch key gone"

# ---- 4. the converters -------------------------------------------------------------

# One start per camera: Convert all writes <name>_1.TIF; a second start hands
# the same file over, JPEG FINE is picked, Convert all writes the JPEG.  The
# library's output format is Adobe RGB, so the JPEG's name is marked with a
# leading underscore: _<name>_1.JPG.
# While the file is converted 1371 is enabled as "Cancel"; once the run is
# over its one file is done and nothing is current, so it reads "Convert all"
# and is disabled: that state, not an enabled button, marks the run's end.
for b in "${BUILDS[@]}"; do
    cam=${CAMERA[$b]}
    run_begin vexlor
    dir=$(fresh "vexlor-$cam" "$cam.QVR")
    drive "vexlor-$cam" "$WORK/install" "reg-clear \"$SETTINGS_KEY\"" "answer 1569" "limit 60" \
        "start Vexlor.exe \"$(winpath "$dir/$cam.QVR")\"" "$VEXLOR_WINDOW" "limit 60" "wait-enabled 1371 1" \
        "click 1371" "wait-file \"$(winpath "$dir/${cam}_1.TIF")\"" "wait-caption 1371 \"Convert all\"" \
        "wait-enabled 1371 0" "close 0"
    tiff_is "$dir/${cam}_1.TIF" 16 "" ""
    if [ -f "$dir/${cam}_1.TIF" ]; then
        exif_is "$dir/${cam}_1.TIF" "$VEXLOR_SOFTWARE" icc
        same_pixels "$dir/${cam}_1.TIF" "$WORK/reference/${cam}_16.TIF"
    fi
    run_end "Vexlor.exe $cam.QVR, Convert all" "<name>_1.TIF 16-bit+ICC, exiftool, pixels = Barracuda's"
    first_failed=$run_failed

    run_begin vexlor-jpeg
    if [ "$first_failed" = 1 ]; then
        # The second start needs what the first showed to work.
        check_fail "not run: the first start failed"
        run_end "Vexlor.exe $cam.QVR handed over, JPEG FINE" "_<name>_1.JPG: djpeg, exiftool"
        continue
    fi
    HANDOVER_PROGRAM=$WORK/install/Vexlor.exe HANDOVER=$dir/$cam.QVR
    drive "vexlor-$cam-jpeg" "$WORK/install" "answer 1569" "limit 60" "start Vexlor.exe" "$VEXLOR_WINDOW" \
        "limit 60" @handover "wait-enabled 1371 1" "select 1379 $VEXLOR_JPEG_FINE_ENTRY" "click 1371" \
        "wait-file \"$(winpath "$dir/_${cam}_1.JPG")\"" "wait-caption 1371 \"Convert all\"" \
        "wait-enabled 1371 0" "close 0"
    HANDOVER=
    if [ -f "$dir/_${cam}_1.JPG" ]; then
        jpeg_decodes "$dir/_${cam}_1.JPG"
        exif_is "$dir/_${cam}_1.JPG" "$VEXLOR_SOFTWARE" exif
        same_jpeg_pixels "$dir/_${cam}_1.JPG" "$WORK/reference/${cam}_FINE.JPG"
    else
        check_fail "_${cam}_1.JPG missing"
    fi
    run_end "Vexlor.exe $cam.QVR handed over, JPEG FINE" "_<name>_1.JPG: djpeg, exiftool, decodes as Barracuda's"
done

# The host road: a host XML list naming one raw file, mypath the stand-in
# viewer; the viewer receives the answer list naming the output, current="1".
# host_road RUN PROGRAM WINDOW OUTPUT
host_road() {
    local run=$1 program=$2 window=$3 output=$4 cam=KV712502
    run_begin "$run"
    local dir
    dir=$(fresh "$run" "$cam.QVR")
    printf '<?xml version="1.0"?>\r\n<filelist>\r\n<guid update="0">{ACCEPTANCE}</guid>\r\n<mypath>%s</mypath>\r\n<lang>1033</lang>\r\n<filename rot="0">\r\n%s\r\n</filename>\r\n</filelist>\r\n' \
        "$(winpath "$WORK/host/qvrhoststandin.exe")" "$(winpath "$dir/$cam.QVR")" >"$dir/list.xml"
    drive "$run" "$WORK/install" "reg-clear \"$SETTINGS_KEY\"" "answer 1569" "limit 60" \
        "start $program \"$(winpath "$dir/list.xml")\"" "$window" "limit 60" "wait-enabled 1371 1" "click 1371" \
        "wait-file \"$(winpath "$dir/$output")\"" "wait-file \"$(winpath "$WORK/host/$run/list-1.xml")\"" "close 0"
    local list=$WORK/host/$run/list-1.xml
    if [ -f "$list" ]; then
        grep -qF "$(winpath "$dir/$output")" "$list" || check_fail "the answer list does not name $output"
        grep -q 'current="1"' "$list" || check_fail "the answer list has no current=\"1\""
    else
        check_fail "the stand-in viewer received no list"
    fi
    run_end "$program host list, $cam.QVR" "answer list to the stand-in: the output, current=\"1\""
}
host_road vexlor-host Vexlor.exe "$VEXLOR_WINDOW" KV712502_1.TIF

# vexlite: one start with all five files queued; five <name>_1.TIF (8-bit).
# vexlite_run RUN FOLDER: the files of FOLDER queued and converted.
vexlite_run() {
    local run=$1 dir=$2 args=() f
    for f in "${CAMS[@]}"; do args+=("\"$(winpath "$dir/$f")\""); done
    drive "$run" "$WORK/install" "reg-clear \"$SETTINGS_KEY\"" "answer 1569" "limit 60" \
        "start vexlite.exe ${args[*]}" "$VEXLITE_WINDOW" "limit 60" "wait-enabled 1371 1" "click 1371" \
        "wait-file \"$(winpath "$dir/${CAMS[4]%.QVR}_1.TIF")\"" "wait-caption 1371 \"Convert all\"" "close 0"
}
run_begin vexlite
dir=$(fresh vexlite "${CAMS[@]}")
vexlite_run vexlite "$dir"
vexlite_failed=$run_failed
for b in "${BUILDS[@]}"; do
    cam=${CAMERA[$b]}
    tiff_is "$dir/${cam}_1.TIF" 8 "" ""
    if [ -f "$dir/${cam}_1.TIF" ]; then
        exif_is "$dir/${cam}_1.TIF" "$VEXLITE_SOFTWARE" exif
        same_pixels "$dir/${cam}_1.TIF" "$WORK/reference/${cam}_8.TIF"
    fi
done
run_end "vexlite.exe, five files queued" "<name>_1.TIF 8-bit, exiftool, pixels = Mantaray's"

run_begin vexlite-compressed
dir=$WORK/runs/vexlite-compressed
mkdir -p "$dir"
for f in "${CAMS[@]}"; do cp "$WORK/runs/preskald/COMPRESS_1/$f" "$dir/" 2>/dev/null || check_fail "no compressed $f"; done
# Compared with the pictures of the run before: nothing to compare without them.
if [ "$vexlite_failed" = 1 ]; then check_fail "not run: the uncompressed files' run failed"
else vexlite_run vexlite-compressed "$dir"; fi
for b in "${BUILDS[@]}"; do
    cam=${CAMERA[$b]}
    if [ -f "$dir/${cam}_1.TIF" ] && [ -f "$WORK/runs/vexlite/${cam}_1.TIF" ]; then
        same_pixels "$dir/${cam}_1.TIF" "$WORK/runs/vexlite/${cam}_1.TIF"
    else
        check_fail "${cam}_1.TIF of the compressed or uncompressed file missing"
    fi
done
run_end "vexlite.exe, the compressed files" "pixels = the uncompressed files' pictures"

host_road vexlite-host vexlite.exe "$VEXLITE_WINDOW" KV712502_1.TIF

echo
echo "outputs in $WORK"
if [ $failures -gt 0 ]; then
    echo "acceptance: $failures run(s) failed"
    exit 1
fi
echo "acceptance: every run passed (pending runs as listed)"
