/*
 * Implements the codec RgbRaster on top of rawdev::RgbRaster. Storage calls go straight to the
 * base class, while clearPadding and setStride check the layout first. rotated, subsampled and
 * toYcc each build a new object with nothrow allocation and return null on any failure, leaving
 * this raster unchanged. rotated and subsampled read the source as 3-byte pixels at its own stride
 * and always produce a layout-0 result.
 */
#include "RgbRaster.h"

#include <cstring>
#include <new>

#include "YccImage.h"

namespace codec {

CodecStatus RgbRaster::allocate(std::int32_t w, std::int32_t h, std::int32_t l) {
    return rawdev::RgbRaster::allocate(w, h, l);
}

CodecStatus RgbRaster::attach(std::uint8_t* block, std::int32_t w, std::int32_t h, std::int32_t l) {
    return rawdev::RgbRaster::attach(block, w, h, l);
}

void RgbRaster::free() { rawdev::RgbRaster::free(); }

// Clears the fields in place and frees nothing, unlike free; the block, own or attached, is simply
// forgotten.
void RgbRaster::reset() {
    width = height = stride = 0;
    data = nullptr;
    layout = kPacked3;
    borrowed = 0;
}

CodecStatus RgbRaster::clearPadding() {
    if (!data || layout == kPacked3) return kBadState;
    // Pixel bytes times width, in 64 bits so a large width cannot overflow. For layout 1 at width
    // 5, used is 15 and the stride is 16, so one byte per row is zeroed.
    const std::int64_t used = std::int64_t(pixelBytes(layout)) * width;
    if (used >= stride) return kOk;
    for (std::int32_t y = 0; y < height; ++y)
        std::memset(data + std::size_t(y) * std::size_t(stride) + std::size_t(used), 0, std::size_t(stride - used));
    return kOk;
}

CodecStatus RgbRaster::setStride(std::int32_t bytes) {
    if (layout != kPadded4) return kOk;
    // Only the low 14 bits count: 0x4010 becomes 16.
    const std::int32_t wanted = bytes & 0x3FFF;
    // Layout 2 takes 4 bytes a pixel, so width 5 needs a stride of at least 20.
    if (std::int64_t(wanted) < 4 * std::int64_t(width)) return kBadArgument;
    // An own block was allocated with the layout's stride for this width.
    if (!external() && data && wanted > strideFor(width, layout)) return kBadArgument;
    rawdev::RgbRaster::setStride(bytes);
    return kOk;
}

namespace {

// Gives a new layout-0 raster of the given size, or null when either the object or its block
// cannot be had.
RgbRasterPtr newRaster(std::int32_t width, std::int32_t height) {
    RgbRasterPtr out(new (std::nothrow) RgbRaster);
    if (out && out->allocate(width, height, RgbRaster::kPacked3) != kOk) out.reset();
    return out;
}

}  // namespace

RgbRasterPtr RgbRaster::rotated(std::int32_t code) const {
    if (code < 0 || code > 3 || !data || width < 1 || height < 1) return nullptr;
    const bool turned = code == 1 || code == 3;
    // Codes 1 and 3 swap the sides: a 3x2 source gives a 2x3 result.
    RgbRasterPtr out = newRaster(turned ? height : width, turned ? width : height);
    if (!out) return nullptr;
    const std::int64_t ds = out->stride;
    // Where the first source pixel lands, the step from one source pixel to
    // the next, and the step from one source row's start to the next one's.
    std::int64_t start = 0, pixelStep = 3, rowStep = ds;
    // Trace for code 1 with a 3x2 source, where the result is 2 wide and ds is 6. Source (0,0)
    // lands at 3 (row 0, column 1), source (2,0) at 3 + 2*6 = 15 (row 2, column 1), and source
    // (0,1) at 3 - 3 = 0 (row 0, column 0).
    switch (code) {
        case 1:  // down the last column, then the columns to its left
            start = 3 * std::int64_t(out->width - 1);
            pixelStep = ds;
            rowStep = -3;
            break;
        case 2:  // backwards from the last pixel, rows upwards
            start = ds * (out->height - 1) + 3 * std::int64_t(out->width - 1);
            pixelStep = -3;
            rowStep = -ds;
            break;
        case 3:  // up the first column, then the columns to its right
            start = ds * (out->height - 1);
            pixelStep = -ds;
            rowStep = 3;
            break;
        default: break;
    }
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* s = data + std::size_t(y) * std::size_t(stride);
        // Signed offsets, because in codes 2 and 3 the steps run backwards from the last row.
        std::int64_t d = start + rowStep * y;
        for (std::int32_t x = 0; x < width; ++x, s += 3, d += pixelStep) std::memcpy(out->data + d, s, 3);
    }
    return out;
}

RgbRasterPtr RgbRaster::subsampled(std::int32_t step) const {
    // A step above either side is refused. Width 10 with step 3 gives 4 columns, taken from x = 0,
    // 3, 6 and 9.
    if (step < 1 || step > width || step > height || !data) return nullptr;
    RgbRasterPtr out = newRaster((width + step - 1) / step, (height + step - 1) / step);
    if (!out) return nullptr;
    for (std::int32_t j = 0; j < out->height; ++j) {
        const std::uint8_t* s = data + std::size_t(j) * std::size_t(step) * std::size_t(stride);
        std::uint8_t* d = out->data + std::size_t(j) * std::size_t(out->stride);
        for (std::int32_t i = 0; i < out->width; ++i, s += 3 * std::size_t(step), d += 3) std::memcpy(d, s, 3);
    }
    return out;
}

YccImagePtr RgbRaster::toYcc(std::uint16_t hFactor, std::uint16_t vFactor) const {
    if (!data || (hFactor != 1 && hFactor != 2) || (vFactor != 1 && vFactor != 2)) return nullptr;
    YccImagePtr image(new (std::nothrow) YccImage(hFactor, vFactor));
    if (!image) return nullptr;
    // Rounds each side up to its factor: width 5 with hFactor 2 gives 6.
    const std::int64_t w = (std::int64_t{width} + hFactor - 1) / hFactor * hFactor;
    const std::int64_t h = (std::int64_t{height} + vFactor - 1) / vFactor * vFactor;
    // A side of INT32_MAX rounds up to one past the int32 range, so it is refused here.
    if (w > INT32_MAX || h > INT32_MAX) return nullptr;
    // On failure the unique_ptr frees the partly built image.
    if (image->allocate(std::int32_t(w), std::int32_t(h)) != kOk || image->fromRgb(this) != kOk) return nullptr;
    return image;
}

}  // namespace codec
