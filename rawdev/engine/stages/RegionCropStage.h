// Region crop: cuts the part of the mosaic that a region develop needs out of
// the full mosaic, widened by margins for the later filters and aligned to the
// colour pattern, and describes the cut in an output development size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DevelopSize.h"
#include "ProcessNode.h"

namespace rawdev {

struct RegionParams {
    DevelopSize size;             // the full development
    std::uint32_t regionX;        // inside the crop window
    std::uint32_t regionY;        // expanded rows
    std::uint32_t regionWidth;
    std::uint32_t regionHeight;   // expanded rows
    std::uint32_t marginColumns;  // wanted; replaced by the left margin used
    std::uint32_t marginRows;     // wanted; replaced by the top margin used
    DevelopSize* output;          // receives the geometry of the cut
    std::uint32_t cutLeft;        // first mosaic column of the cut
    std::uint32_t cutTop;         // first mosaic row of the cut
};

static_assert(offsetof(RegionParams, regionX) == 132, "region parameter layout");
static_assert(offsetof(RegionParams, marginColumns) == 148, "region parameter layout");
static_assert(sizeof(void*) != 4 || offsetof(RegionParams, cutLeft) == 160, "region parameter layout");
static_assert(sizeof(void*) != 4 || sizeof(RegionParams) == 168, "region parameter layout");

class RegionCropStage : public MosaicStage {
public:
    RegionCropStage();
    // Copies the block up to the output record pointer; 0.
    Result setup(const void* parameters) override;
    // Cuts the mosaic and adopts the cut; the input is released.
    Result run() override;
    Result status() const override { return kFailure; }

    // The geometry of the cut.  kBadArgument without a block or output record;
    // kRegionMismatch when the region does not fit the mosaic or the crop
    // window (the block's margins have then been rewritten, the output record
    // is unchanged).  Words 27-30 of the output record are moved on from the
    // values the record holds.
    static Result computeGeometry(RegionParams* block);

private:
    RegionParams params_;
};

}  // namespace rawdev
