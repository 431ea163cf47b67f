// Chroma adjustment of the luma/chroma picture: the two chroma planes are
// mixed by a 2 x 2 matrix and scaled by a gain looked up by the pixel's luma.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ProcessNode.h"
#include "TypedTable.h"

namespace rawdev {

// A chroma entry of the parameter block (28 bytes).
struct ChromaEntry {
    std::uint16_t isoKey;
    std::uint16_t d1;        // divisor of the Cr input
    std::uint16_t d2;        // divisor of the Cb input
    std::int16_t m11, m12;   // Cr and Cb into Cr
    std::int16_t m21, m22;   // Cr and Cb into Cb
    std::uint16_t d3;        // divisor of the table gain
    TableReference table;    // gain by luma, at least 65536 elements
};

static_assert(offsetof(ChromaEntry, d3) == 14, "chroma entry layout");
static_assert(offsetof(ChromaEntry, table) == 16, "chroma entry layout");
static_assert(sizeof(ChromaEntry) == 28, "chroma entry layout");

// The context's chroma block: the entry and its table resolved.
struct ChromaParams {
    const ChromaEntry* entry;
    TableDescriptor table;
};

static_assert(sizeof(void*) != 4 || sizeof(ChromaParams) == 16, "chroma parameter layout");

class ChromaStage : public ColourStage {
public:
    // Entries of the gain table the stage reads, one per luma value.
    static constexpr std::uint32_t kGainEntries = 65536;

    ChromaStage() = default;
    // Stores the pointer; 0.
    Result setup(const void* parameters) override;
    // kFailure for a missing entry, a zero divisor, an image that is not kind
    // 6, or a table that is too short or of another type; kNoMemory when memory
    // runs out.  The image is unchanged on every failure.
    Result run() override;
    Result status() const override { return kOk; }

private:
    const ChromaParams* params_ = nullptr;
};

}  // namespace rawdev
