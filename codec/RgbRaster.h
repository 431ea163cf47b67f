// The codec's 8-bit RGB picture: rows top to bottom, in one of three layouts
// (0: 3 bytes a pixel R, G, B, stride 3 x width; 1: 3 bytes a pixel, stride
// raised to a multiple of 4; 2: 4 bytes a pixel, stride 4 x width raised to a
// multiple of 8).  Readers take width, height, data and stride (at least the
// row's pixel bytes) as they stand.
//
// Life cycle: a fresh raster is empty (no data, layout 0, not external).
// `allocate` gives it an own block, `attach` lays it over a caller's block
// (external: never freed by the raster), `free` frees an own block, `reset`
// forgets everything without freeing.  The destructor frees an own block.
// One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "CodecStatus.h"
#include "rawdev/formats/RgbRaster.h"

namespace codec {

class RgbRaster;
using RgbRasterPtr = std::unique_ptr<RgbRaster>;
class YccImage;
using YccImagePtr = std::unique_ptr<YccImage>;

class RgbRaster : public rawdev::RgbRaster {
public:
    // Width or height below 1 gives kBadArgument, an attached raster
    // kBadState; an own block is freed first; a layout outside 0-2 gives
    // kBadState; a block beyond 31 bits or a failed allocation kNoMemory
    // (the raster is empty then).
    CodecStatus allocate(std::int32_t width, std::int32_t height, std::int32_t layout);
    // Uses a caller's block of height x stride bytes.  Size below 1 or a null
    // block gives kBadArgument; a raster with data, or a bad layout, kBadState.
    CodecStatus attach(std::uint8_t* block, std::int32_t width, std::int32_t height, std::int32_t layout);
    // Frees and forgets an own block; an external block is left alone.
    void free();
    // Forgets every field without freeing (after a caller's block was filled).
    void reset();
    // Zeroes the bytes of each row past its pixels up to the stride; no data,
    // or layout 0, gives kBadState.
    CodecStatus clearPadding();
    // Layout 2 only: the stride becomes bytes & 0x3FFF.  kBadArgument, and the
    // stride unchanged, when that is below the row's pixel bytes or beyond the
    // stride of the raster's own block; other layouts ignore it.
    CodecStatus setStride(std::int32_t bytes);

    // A new layout-0 raster turned clockwise by `code` quarter turns (0-3);
    // null for another code, without data, or when memory fails.  The source's
    // pixels are read as 3 bytes R, G, B.
    RgbRasterPtr rotated(std::int32_t code) const;
    // A new layout-0 raster of every step-th pixel of every step-th row,
    // ceil(width / step) x ceil(height / step); null when step is below 1 or
    // beyond the width or height, without data, or when memory fails.
    RgbRasterPtr subsampled(std::int32_t step) const;

    // A new co-sited YCbCr image with the default coefficients and the given
    // factors (1 or 2), of this layout-0 raster's size rounded up to them,
    // converted from it; null for other factors, without data or on failure.
    YccImagePtr toYcc(std::uint16_t hFactor, std::uint16_t vFactor) const;

    // 1 when the block belongs to the caller.
    bool external() const { return borrowed != 0; }
};

}  // namespace codec
