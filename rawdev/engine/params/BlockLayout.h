// Where the regions of the parameter block lie in the build's block.
//
// The build record places some regions (tone curves, sharpness, colour modes,
// step tables, demosaic entries ...).  Every other region follows the nearest
// placed region before it in the engine's order of regions, each region
// between taking the build's size: the engine's size, or what the record says
// of it (tone curves, demosaic entries, dynamic-range records, the
// alternative demosaic).  For the engine's own build every region is where
// the engine has it.  The region after the demosaic entries starts on a
// 4-byte boundary (the engine's three 150-byte entries are followed by two
// bytes of padding).
#pragma once

#include <cstdint>

#include "BuildConfig.h"

namespace rawdev {

// The regions in the engine's order.
enum class Region : std::uint8_t {
    DevelopSizes,
    OutputSizes,
    ToneCurves,
    ToneTables,
    LightSources,
    ColourTemps,
    Sensitization,
    SensitizationFactors,
    Sharpness,
    ColourModes,
    ChromaBlocks,
    StepTables,
    Stage3,  // grey default size, highlight record, matrices A and B
    Demosaic,
    Temperature,
    Umitake,
    MakerTables,
    Figures,
    Hana,
    Margins,
    DynamicRangeTables,
    DynamicRangeEntries,
    CameraTable,
    AltDemosaicFlag,
    AltDemosaicEntries,
    JpegQuality,
    Count
};

// The region's offset in the engine's block.
std::uint32_t engineRegionOffset(Region r);
// Whether the build record places the region.
bool placedRegion(const BuildConfig& c, Region r);
// Where the region follows from the nearest placed region before it (the
// record's own offset left aside).
std::uint32_t followingOffset(const BuildConfig& c, Region r);
// The region's offset in the build's block: the record's, else the following one.
std::uint32_t regionOffset(const BuildConfig& c, Region r);
// The same for this library's build.
std::uint32_t regionOffset(Region r);

// The start of the region that begins at `engineOffset` in the engine's block,
// in the build's block (an offset where no region begins stays as it is).
std::uint32_t remappedRegionStart(std::uint32_t engineOffset);

// An engine offset inside region `r`, moved to the build's block.
inline std::uint32_t remapped(std::uint32_t engineOffset, Region r) {
    return regionOffset(r) + (engineOffset - engineRegionOffset(r));
}

}  // namespace rawdev
