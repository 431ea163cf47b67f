// Camera KV712101: 12-bit big-endian samples, the older CFA pattern tag,
// seven ISO entries per table, no ParamsLocal override.
#include "Release40.h"

namespace rawdev {

namespace {

// Starts from release40 and overrides what differs for KV712101; every field not set here keeps
// its release40 value.
BuildConfig make() {
    BuildConfig c = release40();
    c.libraryName = "RD0ADDA5";
    c.cameraId = "KV712101";

    c.paramBlockSize = 26716;
    c.isoEntries = 7;
    c.stepTables = 17984;
    c.jpegQuality = 26444;
    // Comma expressions set two fields in one statement. demosaicCount is kept equal to
    // isoEntries, 7.
    c.demosaicEntries = 18808, c.demosaicCount = 7;
    c.altDemosaicFlag = 20828, c.altDemosaicEntries = 20830;
    c.toneCurves = 976;
    c.toneTables = 1088;
    c.indexTableRecord = 964;
    c.sharpness = 5960;
    c.colourModes = 16236;
    c.chromaBlocks = 16384, c.chromaBlockStride = 400;
    c.codeTables = 1328;

    // The samples are 12-bit and big-endian, read with rotated readout. The file uses the
    // four-pattern tag, and ParamsLocal, maker note 1210 and Exif marks are off.
    c.rawBitDepth = 12;
    c.blackLevelFactors = 18768;
    c.sharpnessBlocks = 6072;
    c.explicitKeysOnly = true;
    c.sampleOrder = SampleOrder::BigEndian;
    c.patternTag = PatternTag::FourPatterns;
    c.rotatedReadout = true;
    c.paramsLocal = false;
    c.makerNote1210 = false;
    c.exifMarks = ExifMarks::None;
    c.diagonalFill = fillDiagonals40;
    c.altDemosaicDefaultAngle = 45;
    return c;
}

}  // namespace

// Built once on the first call; the function-local static hands every caller the same object, and
// C++11 initialises it thread-safely.
const BuildConfig& buildConfig() {
    static const BuildConfig config = make();
    return config;
}

}  // namespace rawdev
