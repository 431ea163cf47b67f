// Dynamic range extension: merges the raw file's second plane set into the
// main mosaic, in place.
//
// Each plane is linearized through its own lookup table first; the second
// plane is optionally smoothed by a same-colour five-point filter; then every
// main sample is rebuilt from both planes, compressing the highlights of the
// main plane and adding the second plane's contribution where the main plane
// is bright.  Without a second plane only the main plane is linearized.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ImageBuffer.h"
#include "ProcessNode.h"
#include "TypedTable.h"

namespace rawdev {

// One step record of a dynamic-range entry.
struct DynamicRangeStep {
    std::uint16_t floorNumerator;
    std::uint16_t knee;
    std::int16_t slopeNumerator;
    std::uint8_t selector;  // high four bits: main table index; low four bits: second table index
    std::uint8_t unused;
};
static_assert(sizeof(DynamicRangeStep) == 8, "dynamic-range step record layout");

constexpr unsigned kDynamicRangeStepRecords = 32;

// A 532-byte dynamic-range entry, chosen by ISO speed.
struct DynamicRangeEntry {
    std::uint16_t isoKey;
    std::uint16_t unused2;
    std::uint32_t thresholdDenominator;  // exposure threshold = numerator / denominator
    std::uint32_t thresholdNumerator;
    std::uint32_t floorDivisor;
    std::uint32_t slopeDivisor;
    DynamicRangeStep shortExposure[kDynamicRangeStepRecords];  // exposure below the threshold
    DynamicRangeStep longExposure[kDynamicRangeStepRecords];   // at or above it
};
static_assert(sizeof(DynamicRangeEntry) == 532, "dynamic-range entry layout");
static_assert(offsetof(DynamicRangeEntry, shortExposure) == 20, "dynamic-range entry layout");
static_assert(offsetof(DynamicRangeEntry, longExposure) == 276, "dynamic-range entry layout");

// The dynamic-range tables at parameter block offset 70556.  The main list has
// room for six table references, the second list for eight.
struct DynamicRangeTables {
    static constexpr std::uint32_t kBlockOffset = 70556;
    static constexpr unsigned kMainReferences = 6;
    static constexpr unsigned kSecondReferences = 8;
    static constexpr unsigned kEntries = 3;

    std::uint8_t unused0[4];
    TableReference mainTables[kMainReferences];      // block offset 70560
    std::uint8_t unused76[4];
    TableReference secondTables[kSecondReferences];  // block offset 70636
    std::uint8_t unused176[4];
    DynamicRangeEntry entries[kEntries];             // block offset 70736
    std::uint8_t preFilterEnable;                    // block offset 72332
    std::uint8_t unused1777;
    std::uint16_t preFilterDivisor;                  // D
    std::int16_t centreWeight;                       // wc
    std::int16_t neighbourWeight;                    // wn
};
static_assert(offsetof(DynamicRangeTables, mainTables) == 70560 - 70556, "dynamic-range tables layout");
static_assert(offsetof(DynamicRangeTables, secondTables) == 70636 - 70556, "dynamic-range tables layout");
static_assert(offsetof(DynamicRangeTables, entries) == 70736 - 70556, "dynamic-range tables layout");
static_assert(offsetof(DynamicRangeTables, preFilterEnable) == 72332 - 70556, "dynamic-range tables layout");
static_assert(offsetof(DynamicRangeTables, preFilterDivisor) == 72334 - 70556, "dynamic-range tables layout");
static_assert(offsetof(DynamicRangeTables, neighbourWeight) == 72338 - 70556, "dynamic-range tables layout");

// The stage's parameter block, as the processing context fills it.
struct DynamicRangeParams {
    const DynamicRangeTables* tables;  // parameter block + 70556
    Plane16* secondPlane;              // the second plane set's mosaic, or null; the caller's
    std::uint16_t isoSpeed;
    std::uint32_t exposureNumerator;
    std::uint32_t exposureDenominator;
    std::uint16_t ratioNumerator;      // the image's own dynamic-range ratio
    std::uint16_t ratioDenominator;
    std::uint32_t mainOffset;          // input offsets of the two lookup tables
    std::uint32_t secondOffset;
    const void* paramBlock;            // base of the table references
    std::uint32_t mode;                // dynamic-range mode, low 4 bits
    const std::uint16_t* step;         // the user's step, or null
};
static_assert(sizeof(void*) != 4 || offsetof(DynamicRangeParams, isoSpeed) == 8, "dynamic-range block layout");
static_assert(sizeof(void*) != 4 || offsetof(DynamicRangeParams, exposureNumerator) == 12, "layout");
static_assert(sizeof(void*) != 4 || offsetof(DynamicRangeParams, ratioNumerator) == 20, "layout");
static_assert(sizeof(void*) != 4 || offsetof(DynamicRangeParams, mainOffset) == 24, "layout");
static_assert(sizeof(void*) != 4 || offsetof(DynamicRangeParams, paramBlock) == 32, "layout");
static_assert(sizeof(void*) != 4 || offsetof(DynamicRangeParams, step) == 40, "layout");
static_assert(sizeof(void*) != 4 || sizeof(DynamicRangeParams) == 44, "layout");

class DynamicRangeStage : public MosaicStage {
public:
    DynamicRangeStage() = default;

    // Chooses the entry, the step record and the two table references.
    // kBadArgument for a null block or an invalid user step; kFailure when no
    // entry serves the ISO speed, when no step index results, for a selector
    // outside its reference list, for a chosen table reference that does not
    // resolve inside the block (QvrSection::rebase), and for a divisor of 0
    // (exposure, threshold or ratio denominator, floor or slope divisor, the
    // knee, the pre-filter divisor).
    Result setup(const void* parameters) override;
    Result run() override;
    Result status() const override { return kOk; }

    // Maps *image through `record` with a lookup-table stage; *image takes
    // the stage's image.
    static Result linearize(const LookupTable* record, ImageBuffer** image);
    // The same-colour five-point filter of the second plane.
    Result preFilter(ImageBuffer** image) const;
    // Rebuilds every main sample from both planes.
    Result combine();

    // What setup chose; for tests.
    const DynamicRangeEntry* entry() const { return entry_; }
    const DynamicRangeStep* stepRecord() const { return step_; }
    const TableReference* mainReference() const { return mainRef_; }
    const TableReference* secondReference() const { return secondRef_; }
    double floor() const { return floor_; }
    double knee() const { return knee_; }
    double slope() const { return slope_; }

private:
    const DynamicRangeParams* params_ = nullptr;
    const TableReference* mainRef_ = nullptr;
    const TableReference* secondRef_ = nullptr;
    const DynamicRangeEntry* entry_ = nullptr;
    const DynamicRangeStep* step_ = nullptr;
    double floor_ = 0;
    double knee_ = 0;
    double slope_ = 0;
};

}  // namespace rawdev
