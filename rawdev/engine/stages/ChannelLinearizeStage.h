// Maps every sample of the aligned mosaic through one of three tone tables,
// chosen by the sample's site in the colour-filter pattern:
//
//   row      column mod 4:  0  1  2  3
//   even                    A  B  C  B
//   odd                     C  B  A  B
//
// so A serves phase 0, C phase 2 and B the two green phases.
#pragma once

#include "LinearizeStage.h"
#include "TypedTable.h"

namespace rawdev {

class ChannelLinearizeStage : public LinearizeStage {
public:
    // Entries the stage reads of each table, one per sample value.
    static constexpr std::uint32_t kTableEntries = 65536;

    ChannelLinearizeStage() = default;

    // Stores the pointer to the three tone tables (they stay the caller's);
    // kBadArgument when null.
    Result setup(const void* parameters) override;
    // In place.  kBadArgument without tables; the input check's code; kFailure
    // when a table has fewer than 65536 elements or is not of a table type;
    // kNoMemory when memory runs out.  On any failure no sample has changed.
    Result run() override;
    void reset() override {}
    Result status() const override { return kOk; }

private:
    const ToneTables* tables_ = nullptr;
};

}  // namespace rawdev
