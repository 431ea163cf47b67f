// A 24-bit RGB picture in memory: the raster (width, height, the pixel rows top
// first, three bytes per pixel in red, green, blue order, and the bytes per
// row) and the resolution in dots per inch.  A counted object; one thread at a
// time.
//
// InlineRgbImage::create makes one whose rows are allocated with the object.
// Every image the toolkit makes has rows of exactly 3 x width bytes.
//
// The framework uses the raster, the resolution and InlineRgbImage::create
// without linking the toolkit: those stay in this header.  Copying, turning,
// scaling and drawing live in the toolkit library (RgbImage.cpp).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

#include "Failure.h"
#include "Key.h"
#include "Object.h"
#include "Point.h"
#include "Rectangle.h"

namespace framework {
class GC;
}

namespace toolkit {

class RgbImage : public virtual framework::Object {
public:
    static constexpr char kSelfText[] = "RgbImage::self";
    static constexpr framework::Key self{kSelfText};

    struct Raster {
        int width = 0;
        int height = 0;
        std::uint8_t* rows = nullptr;  // row y starts at rows + y * bytesPerRow
        int bytesPerRow = 0;
    };

    // Rows of drawRect's blits: a band buffer never holds more.
    static constexpr int kBandRows = 256;

    const Raster& raster() const { return raster_; }
    std::uint8_t* row(int y) { return raster_.rows + static_cast<std::size_t>(y) * raster_.bytesPerRow; }
    const std::uint8_t* row(int y) const { return raster_.rows + static_cast<std::size_t>(y) * raster_.bytesPerRow; }
    framework::Point size() const { return framework::Point(raster_.width, raster_.height); }
    int xDpi() const { return xDpi_; }
    int yDpi() const { return yDpi_; }
    void setResolution(int x, int y) {
        xDpi_ = x;
        yDpi_ = y;
    }
    void* lookup(const framework::Key& key) override {
        return key == self ? this : framework::Object::lookup(key);
    }

    // A new image (count 0) of the same size, pixels and resolution.
    // Throws kNoMemory.
    RgbImage* copy() const;
    // A new image (count 0) turned clockwise by `quarterTurns` (0-3; 0 is a
    // copy), with the same resolution.  Throws kNoMemory when memory fails or
    // the count lies outside 0-3.
    RgbImage* rotated(int quarterTurns) const;
    // The image scaled into `box` with its aspect ratio kept (at least 1 x 1):
    // this image itself when that is its own size or when it has no pixels,
    // otherwise a new image (count 0) with the same resolution.  Throws
    // kNoMemory.
    RgbImage* scaledToFit(framework::Point box);
    // Draws the part of `source` that lies in the image, with the top left of
    // `source` at `destination`, clipped to the context's clip box.  The
    // context must answer WinGC::DC.  Blits bands of at most kBandRows rows,
    // fewer when memory is short; draws nothing when not even one row of
    // buffer can be had.
    void drawRect(const framework::Rectangle& source, framework::GC& gc, framework::Point destination) const;
    // The whole image with its top left at `at`.
    void draw(framework::GC& gc, framework::Point at = framework::Point()) const;

protected:
    RgbImage() = default;

    Raster raster_;
    int xDpi_ = 72;
    int yDpi_ = 72;
};

class InlineRgbImage final : public RgbImage {
public:
    // A new image of `size` pixels, black, 72 x 72 dpi (count 0).  Throws
    // kNoMemory when the memory cannot be had, when a side is negative or
    // when 3 x width x height does not fit in 31 bits (so that no row loop
    // can run past a short block).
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
