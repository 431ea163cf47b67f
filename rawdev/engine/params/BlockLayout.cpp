/*
 * Maps each parameter-block region from its engine offset to its offset in the build's block. A
 * region the build record places takes the record's offset. Any other region is reached by
 * starting at the nearest placed region before it and adding, for each region in between, the
 * engine's size plus the build's size change. The table for this library's build is computed once,
 * on first use, and remapped lookups go through it.
 */
#include "BlockLayout.h"

namespace rawdev {

namespace {

constexpr unsigned kRegions = static_cast<unsigned>(Region::Count);

// Region starts in Region order, plus the block's end as an extra last entry, so region i spans
// kEngine[i] to kEngine[i+1]; for example, the demosaic region spans 69588 - 69136 = 452 bytes.
constexpr std::uint32_t kEngine[kRegions + 1] = {
    0,      // develop sizes
    1060,   // output sizes
    1116,   // tone curves
    1300,   // tone tables
    1480,   // light sources
    2780,   // colour temperatures
    3936,   // sensitization
    5988,   // sensitization factors
    6244,   // sharpness
    35788,  // colour modes
    36008,  // chroma blocks
    68312,  // step tables
    69086,  // stage 3
    69136,  // demosaic
    69588,  // temperature
    69616,  // umitake
    69628,  // maker tables
    70524,  // figures
    70540,  // hana
    70548,  // margins
    70556,  // dynamic-range tables
    70736,  // dynamic-range entries
    72340,  // camera table
    72812,  // alternative demosaic flag
    72814,  // alternative demosaic entries
    75212,  // JPEG quality
    75484,  // end of the block
};

constexpr std::uint32_t kDemosaicEntry = 150;
constexpr std::uint32_t kDynamicRangeRecord = 532;
constexpr std::uint32_t kAltDemosaicEntry = 268;
constexpr std::uint32_t kAltDemosaicClasses = 3;
constexpr std::uint32_t kEngineIsoEntries = 3;

std::uint32_t engineSize(Region r) {
    const unsigned i = static_cast<unsigned>(r);
    return kEngine[i + 1] - kEngine[i];
}

// The region's size in the build's block (signed difference to the engine's).
std::int64_t sizeChange(const BuildConfig& c, Region r) {
    switch (r) {
    case Region::ToneTables:
        // Three table references (36 bytes) per tone curve of the list before it.
        return std::int64_t(c.toneTables) - c.toneCurves - (kEngine[3] - kEngine[2]);
    case Region::Demosaic: {
        // The region after the entries starts on a 4-byte boundary.
        const std::int64_t entries = std::int64_t(c.demosaicCount) * kDemosaicEntry;
        // Three entries give 450 bytes, rounded up to 452, for a change of 0; four give 600,
        // already aligned, for +148.
        return ((entries + 3) & ~std::int64_t(3)) - engineSize(r);
    }
    case Region::DynamicRangeTables:
        // A build without dynamic-range records drops the region entirely: its change is minus its
        // own engine size.
        return c.dynamicRangeRecords ? 0 : -std::int64_t(engineSize(r));
    case Region::DynamicRangeEntries:
        // Five records, for example, give (5 - 3) * 532 = +1064.
        return c.dynamicRangeRecords ? (std::int64_t(c.dynamicRangeRecords) - 3) * kDynamicRangeRecord
                                     : -std::int64_t(engineSize(r));
    case Region::AltDemosaicFlag:
        return c.altDemosaicFlag ? 0 : -std::int64_t(engineSize(r));
    case Region::AltDemosaicEntries:
        // Four ISO entries, for example, give (4 - 3) * 3 * 268 = +804.
        return c.altDemosaicEntries ? (std::int64_t(c.isoEntries) - kEngineIsoEntries) * kAltDemosaicClasses *
                                          kAltDemosaicEntry
                                    : -std::int64_t(engineSize(r));
    default:
        return 0;
    }
}

// Zero means the record does not place the region, which is why the develop sizes, always at 0,
// are special-cased in placedRegion.
std::uint32_t recordOffset(const BuildConfig& c, Region r) {
    switch (r) {
    case Region::DevelopSizes: return 0;
    case Region::ToneCurves: return c.toneCurves;
    case Region::ToneTables: return c.toneTables;
    case Region::Sharpness: return c.sharpness;
    case Region::ColourModes: return c.colourModes;
    case Region::ChromaBlocks: return c.chromaBlocks;
    case Region::StepTables: return c.stepTables;
    case Region::Demosaic: return c.demosaicEntries;
    case Region::AltDemosaicFlag: return c.altDemosaicFlag;
    case Region::AltDemosaicEntries: return c.altDemosaicEntries;
    case Region::JpegQuality: return c.jpegQuality;
    default: return 0;
    }
}

}  // namespace

std::uint32_t engineRegionOffset(Region r) { return kEngine[static_cast<unsigned>(r)]; }

bool placedRegion(const BuildConfig& c, Region r) {
    if (r == Region::DevelopSizes) return true;
    return recordOffset(c, r) != 0;
}

std::uint32_t followingOffset(const BuildConfig& c, Region r) {
    unsigned anchor = static_cast<unsigned>(r);
    while (anchor > 0 && !placedRegion(c, static_cast<Region>(anchor - 1))) --anchor;
    if (anchor == 0) return engineRegionOffset(r);
    --anchor;
    std::int64_t at = recordOffset(c, static_cast<Region>(anchor));
    // Example: if the tone tables are placed at T and the light sources are not, the light sources
    // lie at T + 180 + sizeChange(ToneTables).
    for (unsigned i = anchor; i < static_cast<unsigned>(r); ++i)
        at += engineSize(static_cast<Region>(i)) + sizeChange(c, static_cast<Region>(i));
    // A negative sum, possible when size changes shrink regions, is clamped to 0.
    return at < 0 ? 0 : static_cast<std::uint32_t>(at);
}

std::uint32_t regionOffset(const BuildConfig& c, Region r) {
    return placedRegion(c, r) ? recordOffset(c, r) : followingOffset(c, r);
}

std::uint32_t regionOffset(Region r) {
    struct Offsets {
        std::uint32_t at[kRegions];
    };
    // A static local initializer runs once, on first call; C++ makes that initialization
    // thread-safe, and every later call reads the cached offsets.
    static const Offsets offsets = [] {
        Offsets o{};
        for (unsigned i = 0; i < kRegions; ++i) o.at[i] = regionOffset(buildConfig(), static_cast<Region>(i));
        return o;
    }();
    return offsets.at[static_cast<unsigned>(r)];
}

std::uint32_t remappedRegionStart(std::uint32_t engineOffset) {
    // Only region starts are matched: the end-of-block entry lies beyond the loop, so the block's
    // end offset is returned unchanged.
    for (unsigned i = 0; i < kRegions; ++i)
        if (kEngine[i] == engineOffset) return regionOffset(static_cast<Region>(i));
    return engineOffset;
}

}  // namespace rawdev
