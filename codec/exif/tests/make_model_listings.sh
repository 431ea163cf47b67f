# exiftool's values of the display record's tags for every Exif JPEG fixture:
# <out>/<file>.model holds Make, Model, DateTimeOriginal, ExposureTime and
# FNumber, one a line, "-" when absent.
set -euo pipefail
source "$(dirname "$0")/../../../testkit/tools/fixture_setup.sh"
jpegs=${1:?usage: make_model_listings.sh <Exif JPEG folder> <folder>}
out=${2:?folder}
jpegs=$(cd "$jpegs" && pwd)
fixture_folder "$out"
require_tools exiftool
cp "$jpegs/manifest.txt" manifest.txt
while read -r f kind; do
    exiftool -s3 -f -Make -Model -DateTimeOriginal -ExposureTime -FNumber "$jpegs/$f" > "$f.model"
done < manifest.txt
