#!/usr/bin/env bash
# Generates the example client's sample beside a copy of the development
# library and develops it into every output format with qvrclient.
#
# Usage: run_sample.sh <folder of the built programs> <work folder>
# Afterwards <work>/sample holds the raw file, the parameter file and the
# library, <work>/out the outputs and manifest.txt.  Needs the Wine
# environment of scripts/common.sh (wine_env) or of the tests (QVR_WINEXEC).
set -euo pipefail
BIN=$(cd "${1:?bin folder}" && pwd)
WORK=${2:?work folder}
rm -rf "$WORK"
mkdir -p "$WORK/sample"
cd "$WORK"
"$QVR_WINEXEC" "$BIN/qvrclientsample.exe" sample "$BIN/testdata/icc"
cp "$BIN/RD0ADF36.DLL" sample/
"$QVR_WINEXEC" "$BIN/qvrclient.exe" sample/RD0ADF36.DLL sample/SAMPLE.QVR out
