#!/usr/bin/env bash
# A modal dialog over Vexlor's main window stays in front and usable when
# the user clicks the main window: the About box (system-menu item 700) is
# opened by the driver (testkit/driver) in a Wine desktop drawn by the X11
# driver on a private Xvfb server; an X click on the main window leaves the
# box the active window above the disabled main window (the driver's
# expect-front), and an X click on the box's default button then closes it,
# which it could not if the main window had come over it.  The picture after
# the click on the main window is kept for a person to look at.
#
#   vexlor_modal_dialog.sh <program folder> <installation> <output folder>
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
xdo() { DISPLAY=$display xdotool "$@"; }

shot_begin "$out" modal_dialog
log="$work/driver.log"
points="$work/points"
winlog=$(windows_path "$log")
winpoints=$(windows_path "$points")
cd "$installation"
shot_start QVR_UNUSED vexlor_modal "$bin/qvrdriver.exe" \
    "log \"$winlog\"" \
    "reg-clear \"HKCU\\Software\\QUORIVAN\\DARVENTO EX\"" \
    "limit 60" "start Vexlor.exe" "window property 66EB1B9B-A229-45c6-BBC3-569E5B94D98A" "limit 20" \
    "syscommand 700" "await-dialog 1004 \"$winpoints\"" "wait-gone \"$winpoints\"" \
    "expect-front 1004" "wait-dialog-gone 1004" "close 0"

# Waits (60 s at most) until the driver's log has a line starting with $1.
logged() {
    local deadline=$((SECONDS + 60))
    while ! tr -d '\r' <"$log" 2>/dev/null | grep -q "^$1"; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$shot_program" 2>/dev/null; then
            echo "the driver did not log \"$1\":"
            cat "$log" 2>/dev/null || true
            exit 1
        fi
        sleep 0.1
    done
}

logged "dialog \".*\" open"
read -r x y bx by <<<"$(tr -d '\r' <"$points")"
xdo mousemove "$x" "$y" click 1
DISPLAY=$display import -window root "$shot"
rm -f "$points"
logged "front"
xdo mousemove "$bx" "$by" click 1
logged "exit"
deadline=$((SECONDS + 30))
while kill -0 "$shot_program" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
if ! tail -n 1 "$log" | tr -d '\r' | grep -qx done; then
    echo "the driver failed:"
    cat "$log"
    exit 1
fi
echo "the dialog stayed in front and closed from its button"
