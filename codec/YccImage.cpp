/*
 * Builds new images and rasters from this picture. resampled takes the format layer's resampling
 * with a horizontal factor of 2 and moves its plane block into a codec image. toRaster converts
 * the whole picture through a converter chosen by layout, and fromRgb checks the raster and the
 * coefficients before importing.
 */
#include "YccImage.h"

#include <new>

#include "CodecConverter.h"
#include "RgbRaster.h"

namespace codec {

YccImagePtr YccImage::resampled(std::uint16_t v) const {
    // The unique_ptr frees the layer's image on every return below.
    std::unique_ptr<rawdev::YccImage> made(resampleChroma(2, v));
    if (!made) return nullptr;
    YccImagePtr out(new (std::nothrow) YccImage(made->hFactor, made->vFactor));
    if (!out) return nullptr;
    // The planes change hands: the codec's image takes the block.
    out->width = made->width;
    out->height = made->height;
    out->chromaWidth = made->chromaWidth;
    out->siting = made->siting;
    for (int i = 0; i < 3; ++i) out->coefficients[i] = made->coefficients[i];
    out->luma = made->luma;
    out->cb = made->cb;
    out->cr = made->cr;
    // Nulling these keeps made's destructor from freeing the block that out now holds.
    made->luma = made->cb = made->cr = nullptr;
    return out;
}

YccImagePtr YccImage::to22() const { return resampled(2); }

YccImagePtr YccImage::to21() const { return resampled(1); }

RgbRasterPtr YccImage::toRaster(std::int32_t layout) const {
    if (!hasPlanes()) return nullptr;
    RgbRasterPtr raster(new (std::nothrow) RgbRaster);
    if (!raster || raster->allocate(width, height, layout) != kOk) return nullptr;
    // Layout 0 takes the RGB converter, layout 1 the DIB one, and any other value the XRGB one.
    std::unique_ptr<CodecConverter> converter(layout == RgbRaster::kPacked3    ? makeRgbConverter(coefficients)
                                              : layout == RgbRaster::kAligned3 ? makeDibConverter(coefficients)
                                                                               : makeXrgbConverter(coefficients));
    if (!converter) return nullptr;
    CodecStatus s = converter->setTarget(raster.get(), 0, 0, width, height);
    if (s == kOk) s = converter->convert(this, 0, 0);
    // Layout 0 rows carry no padding, so only the other layouts are cleared.
    if (s == kOk && layout != RgbRaster::kPacked3) s = raster->clearPadding();
    if (s != kOk) return nullptr;
    return raster;
}

RgbRasterPtr YccImage::toRgbRaster() const { return toRaster(RgbRaster::kPacked3); }

RgbRasterPtr YccImage::toDibRaster() const { return toRaster(RgbRaster::kAligned3); }

RgbRasterPtr YccImage::toXrgbRaster() const { return toRaster(RgbRaster::kPadded4); }

CodecStatus YccImage::fromRgb(const RgbRaster* raster) {
    if (!hasPlanes() || !raster || !raster->data || raster->layout != RgbRaster::kPacked3) return kBadArgument;
    // The argument checks come first, so a bad raster reports kBadArgument even when the
    // coefficients are also unusable.
    if (!downConvertible(coefficients)) return kBadCoefficient;
    return importRgb(raster);
}

}  // namespace codec
