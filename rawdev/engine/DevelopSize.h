// The development size record shared by the client, the drivers and the
// stages: 33 signed 32-bit words.  Word 0 and 1 are the (reduced) mosaic
// width and height, 2-5 the crop window, 6 and 7 the output size; byte 32
// (the low byte of word 8) is the reduction kernel index and byte 33 the
// reduction step.
#pragma once

#include <cstdint>

namespace rawdev {

struct DevelopSize {
    std::int32_t word[33];

    std::uint8_t byteAt(unsigned i) const { return reinterpret_cast<const std::uint8_t*>(word)[i]; }
    std::uint8_t reduceKernel() const { return byteAt(32); }
    std::uint8_t reduceStep() const { return byteAt(33); }
    void setReduce(std::uint8_t kernel, std::uint8_t step) {
        auto* b = reinterpret_cast<std::uint8_t*>(word);
        b[32] = kernel;
        b[33] = step;
    }
};

static_assert(sizeof(DevelopSize) == 132, "development size layout");

}  // namespace rawdev
