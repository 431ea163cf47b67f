// Subtracts one of four black levels from every sample of the mosaic by its
// CFA position j = (column + t + 2 x (row mod 2)) mod 4 under pattern type t.
#pragma once

#include "ProcessNode.h"

namespace rawdev {

class BlackLevelStage : public MosaicStage {
public:
    BlackLevelStage() = default;

    // Copies the four levels (CFA position order 0-3) and the pattern type.
    Result set(const std::uint16_t* levels, std::uint32_t patternType);

    // In place.  Walks blocks of two rows by four columns (block rows while
    // their start is below h - 2, block columns while below w - 4); samples
    // outside the blocks keep their values.  A level above a sample gives 0.
    // The input check's code; kFailure for a pattern type outside 0-3.
    Result run() override;
    void reset() override {}
    Result status() const override { return kOk; }

    const std::uint16_t* levels() const { return levels_; }
    std::uint32_t patternType() const { return patternType_; }

private:
    std::uint16_t levels_[4] = {0, 0, 0, 0};
    std::uint32_t patternType_ = 255;
};

}  // namespace rawdev
