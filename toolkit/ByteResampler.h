// The 8-bit counterpart of RgbResampler: the same bilinear scaling on one byte
// a pixel.  A short-lived value that reads its source without owning it; one
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Point.h"
#include "ResamplerCore.h"

namespace toolkit {

class ByteResampler {
public:
    // `sourceSize` pixels of rows `stride` bytes apart from `source`.
    ByteResampler(framework::Point destinationSize, framework::Point sourceSize, const std::uint8_t* source,
                  std::ptrdiff_t stride)
        : core_(destinationSize.x, destinationSize.y, sourceSize.x, sourceSize.y, source, stride) {}

    // As RgbResampler::resample, into rows `stride` bytes apart.
    void resample(int x, int y, int width, int height, std::uint8_t* destination, std::ptrdiff_t stride, int dx,
                  int dy) const {
        core_.resample(x, y, width, height, destination, stride, dx, dy);
    }

    int leadingColumns() const { return core_.leadingColumns(); }
    int leadingRows() const { return core_.leadingRows(); }

private:
    resampling::Core<1> core_;
};

}  // namespace toolkit
