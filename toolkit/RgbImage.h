// A 24-bit RGB picture in memory: the raster (width, height, the pixel rows top
// first, three bytes per pixel in red, green, blue order, and the bytes per
// row) and the resolution in dots per inch.  A counted object; one thread at a
// time.
//
// InlineRgbImage::create makes one whose rows are allocated with the object.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

#include "Failure.h"
#include "Object.h"
#include "Point.h"

namespace toolkit {

class RgbImage : public virtual framework::Object {
public:
    struct Raster {
        int width = 0;
        int height = 0;
        std::uint8_t* rows = nullptr;  // row y starts at rows + y * bytesPerRow
        int bytesPerRow = 0;
    };

    const Raster& raster() const { return raster_; }
    std::uint8_t* row(int y) { return raster_.rows + static_cast<std::size_t>(y) * raster_.bytesPerRow; }
    const std::uint8_t* row(int y) const { return raster_.rows + static_cast<std::size_t>(y) * raster_.bytesPerRow; }
    int xDpi() const { return xDpi_; }
    int yDpi() const { return yDpi_; }
    void setResolution(int x, int y) {
        xDpi_ = x;
        yDpi_ = y;
    }

protected:
    RgbImage() = default;

    Raster raster_;
    int xDpi_ = 72;
    int yDpi_ = 72;
};

class InlineRgbImage final : public RgbImage {
public:
    // A new image of `size` pixels, black, 72 x 72 dpi (count 0).  Throws
    // kNoMemory when the memory cannot be had or the size is negative.
    static InlineRgbImage* create(framework::Point size) {
        if (size.x < 0 || size.y < 0) framework::fail(framework::kNoMemory);
        const std::uint64_t perRow = static_cast<std::uint64_t>(size.x) * 3;
        const std::uint64_t bytes = perRow * static_cast<std::uint64_t>(size.y);
        if (perRow > 0x7FFFFFFF || bytes > 0x7FFFFFFF) framework::fail(framework::kNoMemory);
        void* pixels = bytes ? std::calloc(static_cast<std::size_t>(bytes), 1) : nullptr;
        if (bytes && !pixels) framework::fail(framework::kNoMemory);
        auto* image = new (std::nothrow) InlineRgbImage(size, static_cast<std::uint8_t*>(pixels), static_cast<int>(perRow));
        if (!image) {
            std::free(pixels);
            framework::fail(framework::kNoMemory);
        }
        return image;
    }
    ~InlineRgbImage() override { std::free(raster_.rows); }

private:
    InlineRgbImage(framework::Point size, std::uint8_t* pixels, int perRow) {
        raster_.width = size.x;
        raster_.height = size.y;
        raster_.rows = pixels;
        raster_.bytesPerRow = perRow;
    }
};

}  // namespace toolkit
