// An 8-bit RGB picture with interleaved samples, in one of three row layouts.
//
// The byte order inside a pixel is not part of the raster: the colour
// converter chosen for it decides how the bytes are read.
#pragma once

#include <cstdint>

#include "FormatStream.h"

namespace rawdev {

class RgbRaster {
public:
    enum Layout : std::int32_t {
        kPacked3 = 0,    // 3 bytes a pixel, stride 3 x width
        kAligned3 = 1,   // 3 bytes a pixel, stride 3 x width raised to a multiple of 4
        kPadded4 = 2,    // 4 bytes a pixel, stride 4 x width raised to a multiple of 8
    };

    RgbRaster() { clear(); }
    ~RgbRaster() { free(); }
    RgbRaster(const RgbRaster&) = delete;
    RgbRaster& operator=(const RgbRaster&) = delete;

    // Forgets the data without freeing it: no data, layout 0, owned.
    void clear();
    // A new owned block of stride x height bytes.
    Status allocate(std::int32_t width, std::int32_t height, std::int32_t layout);
    // Lays the raster over a caller's block, which stays the caller's.
    Status attach(std::uint8_t* data, std::int32_t width, std::int32_t height, std::int32_t layout);
    // Lays a packed 3-byte raster over three 16-bit row tables (R, G, B),
    // which stay the caller's: a pixel's bytes are the samples' high bytes.
    // No data block: only a converter that reads (an RGB one) takes it, and
    // packs each row as it reads it, so that no 24-bit copy of the whole
    // picture is made.
    Status attachPlanes16(std::uint16_t** const* planes, std::int32_t width, std::int32_t height);
    // Frees an owned block (0); a borrowed raster is left alone and answers 1.
    Status free();
    // For layout 2 only: a caller's own stride (low 14 bits kept).
    void setStride(std::int32_t n);

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t* data = nullptr;
    std::int32_t stride = 0;
    std::int32_t layout = 0;
    std::int32_t borrowed = 0;
    std::uint16_t** const* planes16 = nullptr;  // attachPlanes16's tables, else null

    // Bytes a pixel of a layout (3 or 4); 0 for an unknown layout.
    static std::int32_t pixelBytes(std::int32_t layout);
    // Row stride of a layout, or -1 when it does not fit in 32 bits.
    static std::int64_t strideFor(std::int32_t width, std::int32_t layout);
};

}  // namespace rawdev
