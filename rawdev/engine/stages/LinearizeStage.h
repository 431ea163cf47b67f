// Mosaic stage that maps every sample through one typed lookup table.
#pragma once

#include "ProcessNode.h"
#include "TypedTable.h"

namespace rawdev {

class LinearizeStage : public MosaicStage {
public:
    LinearizeStage() = default;

    // Stores the lookup table record (not a copy; it must outlive the run);
    // kBadArgument when null.
    Result setup(const void* parameters) override;
    // In place: a sample below the offset becomes 0, any other takes table
    // element (sample - offset); 2-byte elements as they are, a 1-byte element
    // (read unsigned) replaces the low byte and the high byte stays.
    // kBadArgument without a record; the input check's code; kFailure for a
    // type that is not a table type, a 4-byte table, or a sample whose element
    // lies beyond the table (the samples before it stay mapped).
    Result run() override;
    Result status() const override { return kOk; }

protected:
    const LookupTable* table_ = nullptr;
};

}  // namespace rawdev
