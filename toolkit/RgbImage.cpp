/*
 * Copies, turns, scales and draws 24-bit pictures. copy and scaledToFit fill a fresh
 * InlineRgbImage. rotated has the codec turn a view of the rows and wraps the result in a
 * RasterRgbImage that keeps it. drawRect converts the visible rows into bottom-up blue-green-red
 * bands for SetDIBitsToDevice.
 */
#include "RgbImage.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <new>

#include "GC.h"
#include "RgbResampler.h"
#include "WinGC.h"
#include "codec/RgbRaster.h"

namespace toolkit {

using framework::fail;
using framework::kNoMemory;
using framework::Point;
using framework::Rectangle;

namespace {

// A picture whose rows belong to a codec raster (a turned copy).
class RasterRgbImage final : public RgbImage {
public:
    // raster_ points into the codec raster's rows, which owned_ keeps alive for the image's life.
    explicit RasterRgbImage(codec::RgbRasterPtr raster) : owned_(std::move(raster)) {
        raster_.width = owned_->width;
        raster_.height = owned_->height;
        raster_.rows = owned_->data;
        raster_.bytesPerRow = owned_->stride;
    }

private:
    codec::RgbRasterPtr owned_;
};

}  // namespace

RgbImage* RgbImage::copy() const {
    InlineRgbImage* image = InlineRgbImage::create(size());
    const std::size_t bytes = static_cast<std::size_t>(raster_.width) * 3;
    // Each copy takes width x 3 bytes per row, so padding in a source stride does not reach the
    // new image.
    for (int y = 0; y < raster_.height; ++y) std::memcpy(image->row(y), row(y), bytes);
    image->setResolution(xDpi_, yDpi_);
    return image;
}

RgbImage* RgbImage::rotated(int quarterTurns) const {
    if (quarterTurns == 0) return copy();
    if (quarterTurns < 0 || quarterTurns > 3) fail(kNoMemory);
    framework::Fresh<RgbImage> image;
    // With no pixels only the sides swap, and only on odd turns: a 0 x 5 image turned once becomes
    // 5 x 0.
    if (raster_.width < 1 || raster_.height < 1) {
        // Nothing to turn: only the sides swap.
        const bool odd = quarterTurns & 1;
        image.reset(InlineRgbImage::create(odd ? Point(raster_.height, raster_.width) : size()));
    } else {
        codec::RgbRaster view;
        // The view reads the rows as packed three-byte pixels, width x 3 bytes per row.
        if (view.attach(raster_.rows, raster_.width, raster_.height, codec::RgbRaster::kPacked3) != codec::kOk)
            fail(kNoMemory);
        codec::RgbRasterPtr turned = view.rotated(quarterTurns);
        view.reset();
        if (!turned) fail(kNoMemory);
        image.reset(new (std::nothrow) RasterRgbImage(std::move(turned)));
        if (!image) fail(kNoMemory);
    }
    image->setResolution(xDpi_, yDpi_);
    return image.release();
}

RgbImage* RgbImage::scaledToFit(Point box) {
    const std::int64_t w = raster_.width, h = raster_.height;
    if (w < 1 || h < 1) return this;  // no aspect to keep
    const std::int64_t bw = box.x > 0 ? box.x : 0, bh = box.y > 0 ? box.y : 0;
    std::int64_t fw, fh;
    // Comparing w/h with bw/bh by cross products picks the side that fills the box, and the other
    // side rounds up. For 400 x 300 into 200 x 200, 80000 is not below 60000, so fw = 200 and fh =
    // (60000 + 399) / 400 = 150.
    if (w * bh < h * bw) {
        fh = bh;
        fw = (w * bh + h - 1) / h;
    } else {
        fw = bw;
        fh = (h * bw + w - 1) / w;
    }
    if (fw < 1) fw = 1;
    if (fh < 1) fh = 1;
    // Here the caller gets this image itself, not a new one.
    if (fw == w && fh == h) return this;
    const Point fitted(static_cast<int>(fw), static_cast<int>(fh));
    InlineRgbImage* image = InlineRgbImage::create(fitted);
    RgbResampler(fitted, size(), raster_).resample(0, 0, fitted.x, fitted.y, image->raster(), 0, 0);
    image->setResolution(xDpi_, yDpi_);
    return image;
}

void RgbImage::draw(framework::GC& gc, Point at) const {
    drawRect(Point().rectangleWithExtent(size()), gc, at);
}

void RgbImage::drawRect(const Rectangle& source, framework::GC& gc, Point destination) const {
    const Rectangle inImage = Rectangle::intersection(source, Point().rectangleWithExtent(size()));
    if (inImage.width() <= 0 || inImage.height() <= 0) return;
    const Rectangle area =
        Rectangle::intersection(inImage.translated(destination - source.origin()), gc.clipBounds());
    const int w = area.width(), h = area.height();
    if (w <= 0 || h <= 0) return;
    auto* dcField = framework::lookupAs<HDC>(&gc, framework::WinGC::DC);
    if (!dcField || !*dcField) return;
    const HDC dc = *dcField;
    // Image pixel of destination pixel (X, Y): (X - destination.x + source.left, ...).
    const int sx = area.left - destination.x + source.left;
    const int sy = area.top - destination.y + source.top;

    // DIB rows are padded to a multiple of 4 bytes: for w = 5, 15 bytes round up to 16.
    const std::uint64_t dibRow = (static_cast<std::uint64_t>(w) * 3 + 3) & ~std::uint64_t{3};
    int band = h < kBandRows ? h : kBandRows;
    std::unique_ptr<std::uint8_t[]> buffer;
    // Each failed allocation halves the band, down to one row; sizes over 31 bits are skipped
    // without trying.
    for (; band >= 1; band /= 2) {
        const std::uint64_t bytes = dibRow * static_cast<std::uint64_t>(band);
        if (bytes > 0x7FFFFFFF) continue;
        buffer.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]);
        if (buffer) break;
    }
    if (!buffer) return;

    for (int done = 0; done < h; done += band) {
        const int rows = h - done < band ? h - done : band;
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = w;
        header.biHeight = rows;  // bottom-up
        header.biPlanes = 1;
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* from = row(sy + done + r) + static_cast<std::size_t>(sx) * 3;
            // Row r goes r rows up from the bottom of the buffer, as the bottom-up header needs.
            std::uint8_t* to = buffer.get() + dibRow * static_cast<std::uint64_t>(rows - 1 - r);
            for (int x = 0; x < w; ++x, from += 3, to += 3) {
                // A 24-bit DIB stores blue first, so red and blue swap.
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
        }
        SetDIBitsToDevice(dc, area.left, area.top + done, static_cast<DWORD>(w), static_cast<DWORD>(rows), 0, 0, 0,
                          static_cast<UINT>(rows), buffer.get(), reinterpret_cast<const BITMAPINFO*>(&header),
                          DIB_RGB_COLORS);
    }
}

}  // namespace toolkit
