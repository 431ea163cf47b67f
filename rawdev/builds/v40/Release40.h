// What the 4.0.0.46 builds share: version, export variants, raw reading and
// development of that release (its sequence, readers, code-table and chroma
// choices, crop/resize run and band layout named here, the diagonal fill by
// the builds with the alternative demosaic).  A build starts from these values
// and sets its camera, its parameter-block layout and its own points.
#pragma once

#include "BuildConfig.h"
#include "Develop40.h"
#include "RawFile40.h"

namespace rawdev {

inline BuildConfig release40() {
    BuildConfig c{};
    c.version[0] = 4, c.version[1] = 0, c.version[2] = 0, c.version[3] = 46;
    c.isoEntries = 3;
    c.demosaicCount = 3;
    c.codeTableCount = 32;
    c.dynamicRangeRecords = 0;

    c.countExports = Release::V40;
    c.developExports = Release::V40;
    c.rawReading = Release::V40;
    c.development = Release::V40;
    c.stages = Release::V40;
    c.kubiakaCount = 0;
    c.yamabukiCount = 1;
    c.rawBitDepth = 14;
    c.sampleOrder = SampleOrder::LittleEndian;
    c.patternTag = PatternTag::EngineCodes;
    c.prefixOrder = PrefixOrder::BigEndian;
    c.paramsLocal = true;
    c.makerNote1210 = true, c.makerNote1400 = false;
    c.exifMarks = ExifMarks::BitCountOnly;
    c.developSequence = developMain40;
    c.tableByCode = selectTableByCode40;
    c.planeSetReader = loadPlaneSet40;
    c.jpegBlockReader = readJpegBlock40;
    c.chromaChoice = selectChromaParams40;
    c.cropResizeRun = runCropResize40;
    c.bandLayout = layoutBands40;
    return c;
}

}  // namespace rawdev
