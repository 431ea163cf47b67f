// Bilinear scaling of a 24-bit picture in integer arithmetic.  A short-lived
// value: set up for one destination size from the source size and raster
// (which it reads, never owns), then asked for any rectangle of the scaled
// picture; a rectangle computed alone equals that part of the whole, so the
// image views scale only what they show.  One thread at a time.
#pragma once

#include "Point.h"
#include "ResamplerCore.h"
#include "RgbImage.h"

namespace toolkit {

class RgbResampler {
public:
    // `sourceSize` pixels of `source` (rows as the raster lays them out) are
    // scaled to `destinationSize`.
    RgbResampler(framework::Point destinationSize, framework::Point sourceSize, const RgbImage::Raster& source)
        : core_(destinationSize.x, destinationSize.y, sourceSize.x, sourceSize.y, source.rows, source.bytesPerRow) {}

    // Writes columns x to x + width - 1 and rows y to y + height - 1 of the
    // scaled picture into `destination`, the first one at (dx, dy); the
    // destination must hold that area.  The part of the request outside the
    // scaled picture is left out; an empty source or destination size writes
    // nothing.
    void resample(int x, int y, int width, int height, const RgbImage::Raster& destination, int dx, int dy) const {
        core_.resample(x, y, width, height, destination.rows, destination.bytesPerRow, dx, dy);
    }

    // Destination columns and rows that copy the first source column or row.
    int leadingColumns() const { return core_.leadingColumns(); }
    int leadingRows() const { return core_.leadingRows(); }

private:
    resampling::Core<3> core_;
};

}  // namespace toolkit
