// Camera KV712402: little-endian length prefixes, no alternative demosaic.
#include "Release40.h"

namespace rawdev {

namespace {

// Unlike KV712401, diagonalFill is left at its release40 value and the size prefixes become
// little-endian.
BuildConfig make() {
    BuildConfig c = release40();
    c.libraryName = "RD0ADED2";
    c.cameraId = "KV712402";

    c.paramBlockSize = 39896;
    c.stepTables = 36924;
    c.jpegQuality = 39624;
    c.demosaicEntries = 37748;
    // Both the flag and the entries offset are 0 here, as in KV712501's build.
    c.altDemosaicFlag = 0, c.altDemosaicEntries = 0;
    c.toneCurves = 976;
    c.toneTables = 1160;
    c.indexTableRecord = 964;
    c.sharpness = 6104;
    c.colourModes = 35648;
    c.chromaBlocks = 35868, c.chromaBlockStride = 176;
    c.codeTables = 1472;

    // The writer test agrees with this: it reads KV712402's size word low byte first.
    c.prefixOrder = PrefixOrder::LittleEndian;
    return c;
}

}  // namespace

const BuildConfig& buildConfig() {
    static const BuildConfig config = make();
    return config;
}

}  // namespace rawdev
