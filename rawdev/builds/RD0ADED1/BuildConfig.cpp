// Camera KV712401: the 4.0.0.46 build as it is.
#include "Release40.h"

namespace rawdev {

namespace {

// Apart from the name, the camera, the offsets and diagonalFill, every field keeps its release40
// value, sample and prefix order included.
BuildConfig make() {
    BuildConfig c = release40();
    c.libraryName = "RD0ADED1";
    c.cameraId = "KV712401";

    c.paramBlockSize = 42452;
    c.stepTables = 37064;
    c.jpegQuality = 42180;
    c.demosaicEntries = 37888;
    c.altDemosaicFlag = 39780, c.altDemosaicEntries = 39782;
    c.toneCurves = 1116;
    c.toneTables = 1300;
    c.indexTableRecord = 1104;
    c.sharpness = 6244;
    c.colourModes = 35788;
    c.chromaBlocks = 36008, c.chromaBlockStride = 176;
    c.codeTables = 1612;
    c.diagonalFill = fillDiagonals40;
    return c;
}

}  // namespace

// Same one-time construction as in the other builds.
const BuildConfig& buildConfig() {
    static const BuildConfig config = make();
    return config;
}

}  // namespace rawdev
