// The codec's planar luma/chroma picture: full-size luma, Cb and Cr
// subsampled by 1 or 2 in each direction (hFactor, vFactor), with the chroma
// siting (1 centred, 2 co-sited) and the luma coefficients that describe it.
// The three planes lie in one block: luma (width x height), then Cb and Cr
// (chromaWidth x chromaHeight each); samples 0-255, chroma centred on 128.
//
// Life cycle: constructed without planes (co-sited, coefficients 299/1000,
// 587/1000, 114/1000); `allocate` makes the block, `free` or the destructor
// frees it.  The resampling operations make new images owned by the caller.
// One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "CodecStatus.h"
#include "Rational.h"
#include "rawdev/formats/YccImage.h"

namespace codec {

class RgbRaster;
class YccImage;
using YccImagePtr = std::unique_ptr<YccImage>;
using RgbRasterPtr = std::unique_ptr<RgbRaster>;

class YccImage : public rawdev::YccImage {
public:
    // A factor of 0 becomes 1.
    YccImage(std::uint16_t hSampling, std::uint16_t vSampling) : rawdev::YccImage(hSampling, vSampling) {}

    // allocate (width, height): a factor other than 1 or 2 gives kUnsupported;
    // a size below 1 or not a multiple of its factor kBadArgument; a block
    // beyond 31 bits or a failed allocation kNoMemory (no planes then).
    // setCoefficients (three rationals): copied in order; a zero denominator
    // gives kBadCoefficient (those before it are copied).

    // Frees the block and nulls the plane pointers.
    void free() { release(); }

    // Copies the source's rows from `firstRow` on into this image (at least as
    // wide, same sampling), luma beyond the source 165 and chroma 128, and
    // fills the rows below the copied ones the same way.
    CodecStatus padFrom(const YccImage* source, std::int32_t firstRow) { return copyStrip(source, firstRow); }

    // A 2 x 2 image (width and height raised to even) from this 2 x 1 one:
    // luma copied (an odd height's extra row repeats the last one), each
    // chroma row the mean of two source rows, an odd last row copied;
    // centred.  Null for another sampling, without planes, or when memory fails.
    YccImagePtr to22() const;
    // A 2 x 1 image from this 2 x 2 one: luma copied, each chroma row written
    // twice, every sample after the first (source[c - 1] + 3 x source[c]) / 4;
    // co-sited.  Null as for to22.
    YccImagePtr to21() const;
    // to21 for v = 1, to22 otherwise.
    YccImagePtr toVerticalSampling(std::uint16_t v) const { return v == 1 ? to21() : to22(); }

    // A new raster of this image's size converted from (0, 0) with this
    // image's coefficients: layout 0 (R, G, B), layout 1 (B, G, R, bottom row
    // first) or layout 2 (0, R, G, B), the row padding of the last two zeroed.
    // Null without planes or when anything fails.
    RgbRasterPtr toRgbRaster() const;
    RgbRasterPtr toDibRaster() const;
    RgbRasterPtr toXrgbRaster() const;
    // Fills this allocated image from a layout-0 raster, or from the raster's
    // centre part of this image's size, centred in the image.  kBadArgument
    // without planes, without a raster or for another layout;
    // kBadCoefficient for coefficients the conversion cannot use (a zero
    // denominator, luma red or blue of 1 or more, luma green 0 or above 1).
    CodecStatus fromRgb(const RgbRaster* raster);

private:
    RgbRasterPtr toRaster(std::int32_t layout) const;
    YccImagePtr resampled(std::uint16_t v) const;
};

}  // namespace codec
