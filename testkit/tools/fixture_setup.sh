# Shared steps of the scripts that make test fixtures with outside tools;
# sourced, never run on its own.
#
#   fixture_folder DIR     empties DIR, creates it and changes into it
#   find_imagemagick       sets IM to ImageMagick's convert (a wrapper named
#                          convert may stand first on PATH), or fails
#   require_tools TOOL...  fails naming the first tool that is missing

fixture_folder() {
    rm -rf "$1"
    mkdir -p "$1"
    cd "$1"
}

find_imagemagick() {
    IM=
    local c
    for c in /usr/bin/convert-im6.q16 /usr/bin/convert /usr/bin/magick convert; do
        if command -v "$c" >/dev/null 2>&1; then IM=$c; break; fi
    done
    [ -n "$IM" ] || { echo "ImageMagick's convert is missing" >&2; exit 1; }
}

require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
    done
}
