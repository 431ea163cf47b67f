/*
 * Allocates or borrows the pixel memory of an 8-bit RGB raster. strideFor turns a width and layout
 * into a row's byte length. allocate takes an owned malloc block of stride × height bytes. attach
 * and attachPlanes16 instead lay the raster over the caller's memory and set borrowed, so free
 * leaves that memory alone.
 */
#include "RgbRaster.h"

#include <cstdlib>

namespace rawdev {

std::int32_t RgbRaster::pixelBytes(std::int32_t layout) {
    switch (layout) {
        case kPacked3:
        case kAligned3: return 3;
        case kPadded4: return 4;
        default: return 0;
    }
}

// The arithmetic runs in 64 bits so a large width cannot wrap before the INT32_MAX check. For
// width 5: packed gives 15, aligned gives (15 + 3) & ~3 = 16, and padded gives (20 + 7) & ~7 = 24.
std::int64_t RgbRaster::strideFor(std::int32_t width, std::int32_t layout) {
    std::int64_t w = width;
    std::int64_t s;
    switch (layout) {
        case kPacked3: s = 3 * w; break;
        case kAligned3: s = (3 * w + 3) & ~std::int64_t{3}; break;
        case kPadded4: s = (4 * w + 7) & ~std::int64_t{7}; break;
        default: return -1;
    }
    return s > INT32_MAX ? -1 : s;
}

void RgbRaster::clear() {
    data = nullptr;
    planes16 = nullptr;
    layout = kPacked3;
    borrowed = 0;
}

Status RgbRaster::allocate(std::int32_t w, std::int32_t h, std::int32_t l) {
    if (w < 1 || h < 1) return kStatusBadArgument;
    if (borrowed) return kStatusBadState;
    // The old owned block is freed and every size reset before the new layout is checked, so any
    // failure below leaves an empty raster rather than the previous picture.
    if (data) std::free(data);
    data = nullptr;
    width = height = stride = 0;
    layout = kPacked3;
    if (pixelBytes(l) == 0) return kStatusBadState;
    std::int64_t s = strideFor(w, l);
    // The block must be addressable as one piece on this 32-bit library.
    if (s < 0 || static_cast<std::uint64_t>(s) * static_cast<std::uint64_t>(h) > INT32_MAX) return kStatusNoMemory;
    auto* block = static_cast<std::uint8_t*>(std::malloc(static_cast<size_t>(s) * static_cast<size_t>(h)));
    if (!block) return kStatusNoMemory;
    data = block;
    width = w;
    height = h;
    stride = static_cast<std::int32_t>(s);
    layout = l;
    return kStatusOk;
}

Status RgbRaster::attach(std::uint8_t* d, std::int32_t w, std::int32_t h, std::int32_t l) {
    if (w < 1 || h < 1 || !d) return kStatusBadArgument;
    if (data || pixelBytes(l) == 0) return kStatusBadState;
    std::int64_t s = strideFor(w, l);
    if (s < 0) return kStatusBadArgument;
    data = d;
    width = w;
    height = h;
    stride = static_cast<std::int32_t>(s);
    layout = l;
    borrowed = 1;
    return kStatusOk;
}

Status RgbRaster::attachPlanes16(std::uint16_t** const* planes, std::int32_t w, std::int32_t h) {
    if (w < 1 || h < 1 || !planes || !planes[0] || !planes[1] || !planes[2]) return kStatusBadArgument;
    // stride still records the packed row length (3 × width) even though no block of that size
    // exists.
    if (data || planes16) return kStatusBadState;
    const std::int64_t s = strideFor(w, kPacked3);
    if (s < 0) return kStatusBadArgument;
    planes16 = planes;
    width = w;
    height = h;
    stride = static_cast<std::int32_t>(s);
    layout = kPacked3;
    borrowed = 1;
    return kStatusOk;
}

Status RgbRaster::free() {
    if (borrowed) return static_cast<Status>(borrowed);
    // data is nulled after freeing, so a second call, such as the destructor's, passes null to
    // std::free, which does nothing.
    std::free(data);
    data = nullptr;
    return kStatusOk;
}

void RgbRaster::setStride(std::int32_t n) {
    if (layout == kPadded4) stride = n & 0x3FFF;
}

}  // namespace rawdev
