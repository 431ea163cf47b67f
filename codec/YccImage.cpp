#include "YccImage.h"

#include <new>

namespace codec {

YccImagePtr YccImage::resampled(std::uint16_t v) const {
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
    made->luma = made->cb = made->cr = nullptr;
    return out;
}

YccImagePtr YccImage::to22() const { return resampled(2); }

YccImagePtr YccImage::to21() const { return resampled(1); }

}  // namespace codec
