#!/usr/bin/env bash
# Checks the TIFF structures the codec's test program wrote into folder $1:
# tiffinfo -D and tiffdump must read them without a complaint.  tiffdump's
# listing of each file is left beside it for the read-back test.
set -euo pipefail

dir=${1:?usage: check_written.sh <folder>}
cd "$dir"
status=0
shopt -s nullglob
files=(codec_*.tif)
[ ${#files[@]} -eq 2 ] || { echo "expected 2 written files in $dir, found ${#files[@]}" >&2; exit 1; }
for f in "${files[@]}"; do
    rm -f "$f".*.txt "$f".*.err
    if ! tiffinfo -D "$f" > "$f.tiffinfo.txt" 2> "$f.tiffinfo.err" || [ -s "$f.tiffinfo.err" ]; then
        echo "$f: tiffinfo -D complained" >&2; cat "$f.tiffinfo.err" >&2; status=1
    fi
    if ! tiffdump -m 100000 "$f" > "$f.tiffdump.txt" 2> "$f.tiffdump.err" || [ -s "$f.tiffdump.err" ]; then
        echo "$f: tiffdump failed" >&2; cat "$f.tiffdump.err" >&2; status=1
    fi
    grep -q "Image Width: 4 Image Length: 2" "$f.tiffinfo.txt" || { echo "$f: image size not seen" >&2; status=1; }
    grep -q "Image Width: 2 Image Length: 1" "$f.tiffinfo.txt" || { echo "$f: second image not seen" >&2; status=1; }
done
exit $status
