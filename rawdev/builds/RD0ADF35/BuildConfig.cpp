// Camera KV712501: the engine's development and exports with a second plane
// set (two dynamic-range records) on the 4.0 raw reading; little-endian length
// prefixes, two ISO entries per table, no alternative demosaic.
#include "Release40.h"

namespace rawdev {

namespace {

BuildConfig make() {
    BuildConfig c = release40();
    c.libraryName = "RD0ADF35";
    c.cameraId = "KV712501";

    c.paramBlockSize = 51588;
    c.isoEntries = 2;
    c.stepTables = 47660;
    c.jpegQuality = 51316;
    c.demosaicEntries = 48484, c.demosaicCount = 2;
    c.altDemosaicFlag = 0, c.altDemosaicEntries = 0;
    c.toneCurves = 976;
    c.toneTables = 1160;
    c.indexTableRecord = 0;
    c.sharpness = 6104;
    c.colourModes = 25888;
    c.chromaBlocks = 26108, c.chromaBlockStride = 3592;
    c.codeTables = 1472;
    c.dynamicRangeRecords = 2;

    // Exports: the engine's counts; KVQvrAkakukuri and KVQvrBarracuda of 4.0.
    c.development = Release::Engine;
    c.developSequence = nullptr;
    c.chromaChoice = nullptr;
    c.countExports = Release::Engine;
    c.kubiakaCount = 3;
    c.yamabukiCount = 20;
    c.prefixOrder = PrefixOrder::LittleEndian;
    c.makerNote1400 = true;
    c.exifMarks = ExifMarks::Engine;
    return c;
}

}  // namespace

const BuildConfig& buildConfig() {
    static const BuildConfig config = make();
    return config;
}

}  // namespace rawdev
