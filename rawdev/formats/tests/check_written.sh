#!/usr/bin/env bash
# Checks the TIFF structures that the format layer's test program wrote into
# folder $1 with the independent tools: tiffinfo -D and tiffdump must read them
# without a complaint, exiftool must find no structural fault; their listings
# are left beside each file for the read-back test.
set -euo pipefail

dir=${1:?usage: check_written.sh <folder>}
cd "$dir"
status=0
shopt -s nullglob
files=(written_*.tif)
[ ${#files[@]} -eq 2 ] || { echo "expected 2 written files in $dir, found ${#files[@]}" >&2; exit 1; }
for f in "${files[@]}"; do
    rm -f "$f".*.txt
    if ! tiffinfo -D "$f" > "$f.tiffinfo.txt" 2> "$f.tiffinfo.err"; then
        echo "$f: tiffinfo -D failed" >&2; cat "$f.tiffinfo.err" >&2; status=1
    fi
    # libtiff does not know every Exif tag (it warns of 40965, the Interop
    # pointer, in files of any maker); every other message is a fault.
    complaints=$(grep -v 'Warning, Unknown field with tag' "$f.tiffinfo.err" || true)
    if [ -n "$complaints" ]; then
        echo "$f: tiffinfo -D complained:" >&2; echo "$complaints" >&2; status=1
    fi
    if ! tiffdump -m 100000 "$f" > "$f.tiffdump.txt" 2> "$f.tiffdump.err" || [ -s "$f.tiffdump.err" ]; then
        echo "$f: tiffdump failed" >&2; cat "$f.tiffdump.err" >&2; status=1
    fi
    exiftool -v3 "$f" > "$f.exiftool.txt"
    # Warnings about the structure (bad offsets, overlaps, wrong formats or
    # counts, ordering) are faults of the writer.  The rules on which tags a
    # TIFF file should hold concern the sample's content, not its structure
    # (exiftool's own TIFF files draw the same ones), and are left out.
    warnings=$(exiftool -validate -warning -a -s -s -s "$f" |
        grep -v -e '^[0-9]* Warnings\{0,1\}' -e '^0$' -e 'Missing required' -e 'is not allowed in' || true)
    if [ -n "$warnings" ]; then
        echo "$f: exiftool -validate:" >&2; echo "$warnings" >&2; status=1
    fi
    # tiffinfo must see the image and the thumbnail with their sizes.
    grep -q "Image Width: 4 Image Length: 2" "$f.tiffinfo.txt" || { echo "$f: image size not seen" >&2; status=1; }
    grep -q "Image Width: 2 Image Length: 1" "$f.tiffinfo.txt" || { echo "$f: thumbnail not seen" >&2; status=1; }
    grep -q "EXIF directory within directory 0" "$f.tiffinfo.txt" || { echo "$f: Exif IFD not seen" >&2; status=1; }
    grep -q "GPS directory within directory 0" "$f.tiffinfo.txt" || { echo "$f: GPS IFD not seen" >&2; status=1; }
done
exit $status
