// Camera KV712502: the engine's own build.
#include "BuildConfig.h"

namespace rawdev {

namespace {

BuildConfig make() {
    // Value-initialised rather than taken from release40, so any field not assigned below keeps
    // its zero or member default.
    BuildConfig c{};
    c.libraryName = "RD0ADF36";
    c.cameraId = "KV712502";
    // The four version parts are set in one comma expression.
    c.version[0] = 4, c.version[1] = 5, c.version[2] = 6, c.version[3] = 0;

    c.paramBlockSize = 75484;
    c.isoEntries = 3;
    c.stepTables = 68312;
    c.jpegQuality = 75212;
    c.demosaicEntries = 69136, c.demosaicCount = 3;
    c.altDemosaicFlag = 72812, c.altDemosaicEntries = 72814;
    c.toneCurves = 1116;
    c.toneTables = 1300;
    c.indexTableRecord = 0;
    c.sharpness = 6244;
    c.colourModes = 35788;
    c.chromaBlocks = 36008, c.chromaBlockStride = 5384;
    c.codeTables = 1612, c.codeTableCount = 9;
    c.dynamicRangeRecords = 3;

    // All four release selections here point at the engine; KV712501's build sets only development
    // and count exports.
    c.countExports = Release::Engine;
    c.developExports = Release::Engine;
    c.rawReading = Release::Engine;
    c.development = Release::Engine;
    c.kubiakaCount = 3;
    c.yamabukiCount = 20;
    // Samples are 14-bit little-endian, while length prefixes are big-endian. The writer test
    // reads KV712502's size word that way.
    c.rawBitDepth = 14;
    c.sampleOrder = SampleOrder::LittleEndian;
    c.patternTag = PatternTag::EngineCodes;
    c.prefixOrder = PrefixOrder::BigEndian;
    c.paramsLocal = true;
    c.makerNote1210 = true, c.makerNote1400 = true;
    c.exifMarks = ExifMarks::Engine;
    return c;
}

}  // namespace

// Same one-time construction as in the other builds.
const BuildConfig& buildConfig() {
    static const BuildConfig config = make();
    return config;
}

}  // namespace rawdev
