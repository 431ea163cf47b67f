# Shared by the tests that show Windows programs on a private Xvfb server:
# sourced by bash scripts, never run.  QVR_WINEXEC starts the Windows program
# (cmake/Testing.cmake).
#
#   xvfb_start                 starts the server; sets $display and $work (a
#                              scratch folder removed at exit)
#   shot_begin OUT NAME        checks the tools (exit 77 without them), starts
#                              the server, sets $shot (OUT/NAME.png), $ready
#                              (OUT/NAME.ready) and $winready (its Windows path)
#   shot_start VAR DESKTOP EXE [ARGS...]
#                              starts EXE in a Wine desktop on the server with
#                              VAR=$winready in its environment (and LC_ALL,
#                              which gives Wine the system's language, set to
#                              $shot_locale when that is set)
#   shot_wait_ready [LINES]    waits (60 s at most) until the program has
#                              written LINES lines (default 1) to $ready
#   shot_take [PICTURE]        takes $shot (or keeps PICTURE, a picture of the
#                              whole screen taken already), removes $ready (the
#                              program's sign to end) and waits 30 s at most
#                              for it to end
#   shot_end LOG X Y W H       after a driven program's shot_take: a failure
#                              unless the driver's LOG ends with "done"; keeps
#                              the rectangle (X, Y, W, H) of $shot alone and
#                              stops the server
#   pixel X Y, expect WHAT X Y WANT, differ WHAT X Y OTHER...
#                              checks of $shot; a failed one sets status=1

work=
xvfb_pid=
shot_program=
shot_exe=
status=0

xvfb_cleanup() {
    [ -n "$shot_program" ] && kill "$shot_program" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$work" ] && rm -rf "$work"
}
trap xvfb_cleanup EXIT

xvfb_start() {
    work=$(mktemp -d)
    Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    display=:$(cat "$work/display")
}

# The Windows (Z:) path of a host file in an existing folder.
windows_path() { echo "Z:$(cd "$(dirname "$1")" && pwd | tr / '\\')\\$(basename "$1")"; }

shot_begin() {
    local out=$1 name=$2 tool
    for tool in Xvfb import convert; do
        command -v "$tool" >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
    done
    mkdir -p "$out"
    shot="$out/$name.png"
    ready="$out/$name.ready"
    rm -f "$shot" "$ready"
    winready=$(windows_path "$ready")
    xvfb_start
}

shot_start() {
    local variable=$1 desktop=$2
    shift 2
    shot_exe=$(basename "$1")
    env DISPLAY="$display" ${shot_locale:+"LC_ALL=$shot_locale"} "$variable=$winready" "$QVR_WINEXEC" explorer \
        "/desktop=$desktop$$,1024x768,x11" "$@" &
    shot_program=$!
}

# Where a sample that hangs is: the backtraces of its threads, or word that
# Wine never ran it.
shot_backtrace() {
    local script
    script=$(mktemp "$work/bt.XXXXXX")
    printf 'bt all\nquit\n' >"$script"
    timeout 120 "$QVR_WINEXEC" winedbg --file "$(windows_path "$script")" 2>/dev/null | tr -d '\r' |
        awk -v exe="$shot_exe" '
            /^Backtracing for thread/ { keep = index(tolower($0), tolower(exe)) > 0; if (keep) found = 1 }
            keep { print }
            END { if (!found) print "no " exe " process: Wine never ran it" }' || true
}

shot_lines() { if [ -f "$ready" ]; then awk 'END { print NR }' "$ready"; else echo 0; fi; }

shot_wait_ready() {
    local want=${1:-1} deadline=$((SECONDS + 60))
    while [ "$(shot_lines)" -lt "$want" ] && kill -0 "$shot_program" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
        sleep 0.1
    done
    if [ "$(shot_lines)" -lt "$want" ]; then
        if kill -0 "$shot_program" 2>/dev/null; then
            echo "the sample did not report its window within 60 s"
            shot_backtrace
        else
            echo "the sample ended without reporting its window"
        fi
        exit 1
    fi
}

# The image samples write lines "what x y 0xRRGGBB" and then "title ...":
# waits for the title line and leaves the lines in $checks.
shot_read_checks() {
    shot_wait_ready 1
    local deadline=$((SECONDS + 30))
    while ! grep -q '^title' "$ready" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    checks=$(tr -d '\r' <"$ready")
}

# ImageMagick's name of the colour 0xRRGGBB.
srgb() { printf 'srgb(%d,%d,%d)' $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)); }

shot_take() {
    if [ $# -gt 0 ]; then
        cp "$1" "$shot"
    else
        DISPLAY=$display import -window root "$work/shot.png"
        mv "$work/shot.png" "$shot"
    fi
    rm -f "$ready"
    local deadline=$((SECONDS + 30))
    while kill -0 "$shot_program" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    if kill -0 "$shot_program" 2>/dev/null; then
        echo "the sample did not end"
        status=1
    fi
    shot_program=
}

shot_end() {
    local log=$1
    if ! tail -n 1 "$log" 2>/dev/null | tr -d '\r' | grep -qx done; then
        echo "the driver failed:"
        cat "$log" 2>/dev/null || true
        status=1
    fi
    convert "$shot" -crop "${4}x${5}+${2}+${3}" +repage "$shot.part.png"
    mv "$shot.part.png" "$shot"
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
}

pixel() { convert "$shot" -format "%[pixel:p{$1,$2}]" info:; }
expect() {
    local what=$1 x=$2 y=$3 want=$4 got
    got=$(pixel "$x" "$y")
    if [ "$got" != "$want" ]; then
        echo "$what at ($x,$y): $got, expected $want"
        status=1
    fi
}
differ() {
    local what=$1 x=$2 y=$3 other got
    shift 3
    got=$(pixel "$x" "$y")
    for other in "$@"; do
        if [ "$got" = "$other" ]; then
            echo "$what at ($x,$y): $got"
            status=1
        fi
    done
}
