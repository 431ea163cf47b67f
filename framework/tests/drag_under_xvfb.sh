#!/usr/bin/env bash
# The whole-drag test of the drop target (a drag through OLE dropped over a
# shown framework window) once more inside a Wine desktop drawn by the X11
# driver on a private Xvfb server, where the pointer and the windows are the
# X server's, and no other test program moves the pointer or covers the
# window.
#
#   drag_under_xvfb.sh <program folder> <output folder>
#
# QVR_WINEXEC starts the Windows program (cmake/Testing.cmake).  Ends with 77
# (skipped) where Xvfb is missing.
set -euo pipefail
bin=$1
out=$2
command -v Xvfb >/dev/null 2>&1 || { echo "no Xvfb: skipped"; exit 77; }
mkdir -p "$out"
report="$out/drag_under_xvfb.xml"
rm -f "$report"
# shellcheck source=../../testkit/xvfb/session.sh
source "${BASH_SOURCE%/*}/../../testkit/xvfb/session.sh"
xvfb_start

winreport=$(windows_path "$report")
# The test's own watchdog ends a hanging drag; the time limit here ends a
# program that never starts.
DISPLAY=$display QVR_OWN_DESKTOP=1 timeout 120 "$QVR_WINEXEC" explorer "/desktop=drag$$,1024x768,x11" \
    "$bin/framework_tests.exe" --gtest_filter=DropTargetTest.ADragDroppedOverTheWindowDeliversTheFiles \
    "--gtest_output=xml:$winreport" || true

[ -s "$report" ] || { echo "the test wrote no report"; exit 1; }
grep -q 'tests="1"' "$report" || { echo "the drag test did not run"; cat "$report"; exit 1; }
grep -q 'failures="0"' "$report" || { echo "the drag test failed"; cat "$report"; exit 1; }
grep -q 'skipped="0"' "$report" || { echo "the drag test was skipped"; cat "$report"; exit 1; }
echo "the drag delivered the files"
