#!/usr/bin/env bash
# Checks output files with tiffinfo, tiffdump, djpeg and exiftool (see
# check_outputs.py for the manifest).
#
# Usage: check_outputs.sh <folder with manifest.txt> <folder of the ICC profiles>
set -uo pipefail
for tool in tiffinfo tiffdump djpeg exiftool python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool"; exit 1; }
done
[ -s "${1:?folder}/manifest.txt" ] || { echo "no manifest in $1"; exit 1; }
exec python3 "$(dirname "$0")/check_outputs.py" "$1" "${2:?icc folder}"
