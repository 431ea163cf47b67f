#!/usr/bin/env bash
# Lists the Exif JPEGs the model's test wrote into folder $1 with exiftool -v3
# (<file>.exiftool.txt beside each) for the read-back test; exiftool must read
# each without a warning.
set -euo pipefail
source "$(dirname "$0")/../../../testkit/tools/fixture_setup.sh"
dir=${1:?usage: check_exif_written.sh <folder>}
require_tools exiftool
cd "$dir"
shopt -s nullglob
files=(out_*.jpg)
[ ${#files[@]} -eq 4 ] || { echo "expected 4 written files in $dir, found ${#files[@]}" >&2; exit 1; }
status=0
for f in "${files[@]}"; do
    exiftool -v3 "$f" > "$f.exiftool.txt"
    warnings=$(exiftool -q -q -s3 -Warning "$f" || true)
    if [ -n "$warnings" ]; then
        echo "$f: $warnings" >&2
        status=1
    fi
done
exit $status
