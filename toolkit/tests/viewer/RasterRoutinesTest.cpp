// The viewer's two raster routines: masked colour blending and region copy,
// on rasters with rows padded past their pixels (so that strides count).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ByteImage.h"
#include "InternalViewer.h"
#include "Ref.h"
#include "ViewerTestSupport.h"

using framework::Ref;
using toolkit::InternalViewer;
using viewertest::Point;
using viewertest::Rect;

namespace {

// A raster of `size` over its own block, each row `padding` bytes longer
// than its pixels; padding bytes hold 0xEE.
struct PaddedRaster {
    // Every byte, padding included, starts as 0xEE. For 5 x 4 with padding 2, each row takes 17
    // bytes and the block 68. raster.rows points into bytes, so a copy of this struct would still
    // point at the original's block.
    PaddedRaster(Point size, int padding) : bytes(static_cast<std::size_t>((size.x * 3 + padding) * size.y), 0xEE) {
        raster.width = size.x;
        raster.height = size.y;
        raster.bytesPerRow = size.x * 3 + padding;
        raster.rows = bytes.data();
    }
    // Each row begins at y * bytesPerRow. For example, pixel (2, 1) in a 5-wide raster with
    // padding 2 sits at 17 + 6 = 23.
    std::uint8_t* at(int x, int y) { return raster.rows + y * raster.bytesPerRow + 3 * x; }
    // Stores 0x00RRGGBB as the bytes R, G, B in memory order, and get reads them back the same
    // way.
    void set(int x, int y, std::uint32_t c) {
        std::uint8_t* p = at(x, y);
        p[0] = static_cast<std::uint8_t>(c >> 16);
        p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = static_cast<std::uint8_t>(c);
    }
    std::uint32_t get(int x, int y) {
        const std::uint8_t* p = at(x, y);
        return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    }
    void fill(std::uint32_t c) {
        for (int y = 0; y < raster.height; ++y)
            for (int x = 0; x < raster.width; ++x) set(x, y, c);
    }
    // Checks that each byte from width * 3 up to bytesPerRow in every row still holds 0xEE, which
    // catches any write past a row's pixels.
    bool paddingIntact() const {
        for (int y = 0; y < raster.height; ++y)
            for (int i = raster.width * 3; i < raster.bytesPerRow; ++i)
                if (bytes[static_cast<std::size_t>(y * raster.bytesPerRow + i)] != 0xEE) return false;
        return true;
    }
    std::vector<std::uint8_t> bytes;
    toolkit::RgbImage::Raster raster;
};

}  // namespace

// In each case the mask's top-left lands at origin. For example, a 3 x 3 mask at (-1, 2) covers x
// -1..1 and y 2..4, which clips to Rect(0, 2, 2, 4) in the 5 x 4 raster. With 128 on black and
// white, each byte comes out 0x80.
TEST(RasterRoutines, BlendMaskPairsTheColourWithThePixelBytesWhereTheMaskLies) {
    const struct {
        const char* what;
        std::uint32_t pixel;  // every pixel before
        std::uint8_t m;       // every mask byte
        Point maskSize, origin;
        std::uint32_t colour;
        Rect changed;         // in a 5 x 4 raster
        std::uint32_t after;  // inside `changed`; the rest keeps `pixel`
    } cases[] = {
        {"128 on black with white", 0x000000, 128, Point(2, 2), Point(1, 1), 0xFFFFFF, Rect(1, 1, 3, 3), 0x808080},
        {"255 takes the colour's bytes in order", 0xC86432, 255, Point(5, 4), Point(0, 0), 0x102030, Rect(0, 0, 5, 4),
         0x102030},
        {"0 keeps the pixel", 0xC86432, 0, Point(5, 4), Point(0, 0), 0x102030, Rect(), 0},
        // t = 65, u = 191: (200*191 + 16*65) >> 8, (100*191 + 32*65) >> 8, (50*191 + 48*65) >> 8.
        {"a weight between pairs each byte", 0xC86432, 64, Point(1, 1), Point(4, 3), 0x102030, Rect(4, 3, 5, 4),
         0x995231},
        {"a mask partly outside changes only the overlap", 0x000000, 255, Point(3, 3), Point(-1, 2), 0x0000FF,
         Rect(0, 2, 2, 4), 0x0000FF},
        {"a mask beyond the right edge changes nothing", 0x000000, 255, Point(3, 3), Point(5, 0), 0xFFFFFF, Rect(), 0},
        {"a mask above the raster changes nothing", 0x000000, 255, Point(3, 3), Point(0, -3), 0xFFFFFF, Rect(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Padding 2 gives a stride of 17, not a multiple of 3, so a routine that assumed width * 3
        // per row would land on the wrong pixels.
        PaddedRaster r(Point(5, 4), 2);
        r.fill(c.pixel);
        Ref<toolkit::ByteImage> mask(toolkit::ByteImage::create(c.maskSize));
        for (int y = 0; y < c.maskSize.y; ++y)
            for (int x = 0; x < c.maskSize.x; ++x) mask->row(y)[x] = c.m;
        InternalViewer::blendMask(r.raster, *mask, c.origin, c.colour);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(r.get(x, y), c.changed.contains(Point(x, y)) ? c.after : c.pixel) << x << "," << y;
        EXPECT_TRUE(r.paddingIntact());
    }
}

// Giving the three pixels three different mask bytes (0, 128, 255) shows that each pixel is
// weighted by the byte at its own position rather than by a shared or shifted one.
TEST(RasterRoutines, BlendMaskReadsEachMaskByteAtItsOwnPixel) {
    PaddedRaster r(Point(3, 1), 1);
    r.fill(0x000000);
    Ref<toolkit::ByteImage> mask(toolkit::ByteImage::create(Point(3, 1)));
    const std::uint8_t bytes[3] = {0, 128, 255};
    for (int x = 0; x < 3; ++x) mask->row(0)[x] = bytes[x];
    InternalViewer::blendMask(r.raster, *mask, Point(), 0xFFFFFF);
    EXPECT_EQ(r.get(0, 0), 0x000000u);
    EXPECT_EQ(r.get(1, 0), 0x808080u);
    EXPECT_EQ(r.get(2, 0), 0xFFFFFFu);
}

// The colour encodes x in the top byte and y in the low byte, so a copied pixel shows where it
// came from. For example, (4, 3) gives 0x500000 + 0x40 = 0x500040.
TEST(RasterRoutines, CopyRegionTakesTheSourcePixelsUnderTheDestination) {
    auto sourceColour = [](int x, int y) { return static_cast<std::uint32_t>(0x100000 * (x + 1) + 0x10 * (y + 1)); };
    const std::uint32_t kUntouched = 0xABCDEF;
    const struct {
        const char* what;
        Point origin;
        Rect copied;  // destination pixels that get source pixels (3 x 2 destination)
    } cases[] = {
        {"inside", Point(1, 1), Rect(0, 0, 3, 2)},
        {"over the bottom-right corner", Point(4, 3), Rect(0, 0, 2, 1)},
        {"over the top-left corner", Point(-1, -1), Rect(1, 1, 3, 2)},
        {"right of the source", Point(6, 0), Rect()},
        {"left of the source", Point(-3, 0), Rect()},
        {"below the source", Point(0, 4), Rect()},
    };
    // origin is the source point under the destination's top-left. For example, at (4, 3) the 3 x
    // 2 destination covers source x 4..6 and y 3..4, and only x 4..5 at y 3 exist, which gives
    // Rect(0, 0, 2, 1).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PaddedRaster source(Point(6, 4), 2);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) source.set(x, y, sourceColour(x, y));
        // Padding 3 makes the destination stride 12 against the source's 20, so the copy must step
        // each raster by its own stride.
        PaddedRaster destination(Point(3, 2), 3);
        destination.fill(kUntouched);
        InternalViewer::copyRegion(source.raster, destination.raster, c.origin);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(destination.get(x, y),
                          c.copied.contains(Point(x, y)) ? sourceColour(c.origin.x + x, c.origin.y + y) : kUntouched)
                    << x << "," << y;
        EXPECT_TRUE(destination.paddingIntact());
    }
}
