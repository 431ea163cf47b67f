// A 16-bit RGB image described by three row tables (red, green, blue), as the
// TIFF writers hand it to their file objects.  The rows stay the caller's.
#pragma once

#include <cstdint>

#include "FormatStatus.h"

namespace rawdev {

struct Rgb48Raster {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t** rows[3] = {nullptr, nullptr, nullptr};
    std::uint32_t stride = 0;  // bytes of one interleaved pixel row: width x 6
    std::int16_t owned = 0;    // 0: the rows belong to the caller
    std::int16_t layout = 0;

    // No rows, size 0.
    void clear();
    // 1000 when width or height is not positive (or the row is too wide);
    // 1001 when rows are already attached or `flag` asks for ownership.
    Status attach(std::uint16_t** const planes[3], std::int32_t width, std::int32_t height, int flag);
};

}  // namespace rawdev
