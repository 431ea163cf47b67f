#!/usr/bin/env bash
# Adds the client sample's raw file with RD0ADF36's parameter and language
# files to the converter's test installation, and removes what earlier runs
# left there (outputs, the stand-in viewer's records).  An installation with
# the slow development library (testkit/standins/slowdevlib) gets the files
# also under the name of the real library behind it, RDSLOWRL.
#
#   lay_sample.sh <sample folder> <installation>
set -euo pipefail
sample=${1:?usage: lay_sample.sh <sample folder> <installation>}
dir=${2:?usage: lay_sample.sh <sample folder> <installation>}
[ -f "$dir/Vexlor.exe" ] || { echo "no installation in $dir"; exit 1; }
rm -rf "$dir"/viewer-* "$dir"/SAMPLE*
for f in SAMPLE.QVR RD0ADF36.QCP RD0ADF36.QCL; do
    cp "$sample/$f" "$dir/$f"
done
if [ -f "$dir/RDSLOWRL.DLL" ]; then
    for f in QCP QCL; do cp "$sample/RD0ADF36.$f" "$dir/RDSLOWRL.$f"; done
fi
