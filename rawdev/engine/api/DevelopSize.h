// The development size record: 33 32-bit words (132 bytes) that the client
// owns and that every development step reads.  A development record starts
// with one; the region crop writes one for the cut it makes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rawdev {

struct DevelopSize {
    std::uint32_t width;         // word 0: mosaic width (samples)
    std::uint32_t height;        // word 1: mosaic height before the checkerboard expansion
    std::uint32_t cropLeft;      // word 2
    std::uint32_t cropTop;       // word 3: in rows of the expanded mosaic
    std::uint32_t cropWidth;     // word 4
    std::uint32_t cropHeight;    // word 5: in rows of the expanded mosaic
    std::uint32_t outputWidth;   // word 6: 0 means no resize
    std::uint32_t outputHeight;  // word 7
    std::uint8_t reduceKernel;   // byte 32: reduction kernel index 0-4
    std::uint8_t reduceStep;     // byte 33: reduction step
    std::uint8_t bandRowMode;    // byte 34: 1 = a band keeps the rows its output needs;
                                 // in the 4.0 builds also 1 = resize the crop, 0 = keep it
    std::uint8_t cropMode;       // byte 35: 1 filter crop, 0 plain crop
    std::uint16_t phaseDenominator;  // byte 36
    std::uint16_t phaseNumerator;    // byte 38: resize phase = numerator / denominator
    std::uint16_t filterDivisor;     // byte 40: D of the 5 x 5 crop filter
    std::int16_t filter[9];          // bytes 42-58: k42, k44, ... k58
    std::uint32_t words15to26[12];   // bytes 60-107
    std::int32_t regionShiftX;       // word 27: pattern alignment of a region cut
    std::int32_t regionShiftY;       // word 28
    std::int32_t regionX;            // word 29: position of a region in the picture
    std::int32_t regionY;            // word 30
    std::uint32_t regionWidth;       // word 31
    std::uint32_t regionHeight;      // word 32
};

static_assert(sizeof(DevelopSize) == 132, "DevelopSize is 33 words");
static_assert(offsetof(DevelopSize, outputHeight) == 28, "word 7");
static_assert(offsetof(DevelopSize, reduceKernel) == 32, "byte 32");
static_assert(offsetof(DevelopSize, bandRowMode) == 34, "byte 34");
static_assert(offsetof(DevelopSize, phaseDenominator) == 36, "byte 36");
static_assert(offsetof(DevelopSize, filterDivisor) == 40, "byte 40");
static_assert(offsetof(DevelopSize, filter) == 42, "byte 42");
static_assert(offsetof(DevelopSize, regionShiftX) == 108, "word 27");
static_assert(offsetof(DevelopSize, regionHeight) == 128, "word 32");

}  // namespace rawdev
