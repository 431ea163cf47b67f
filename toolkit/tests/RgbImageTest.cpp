// The counted RGB picture: copies, turns, scaling into a box, and drawing in
// bands through the device-independent-bitmap interface.  Pixels are read
// from a DIB section; the bands are read from an enhanced metafile that
// records every blit.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <vector>

#include "AllocationCounter.h"
#include "DibCanvas.h"
#include "Ref.h"
#include "RgbImage.h"
#include "WinGC.h"

using framework::Point;
using framework::Ref;
using framework::WinGC;
using Rect = framework::Rectangle;
using frameworktest::DibCanvas;
using toolkit::InlineRgbImage;
using toolkit::RgbImage;

namespace {

// White is the background every canvas starts with, so any pixel still equal to it was not drawn.
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Red is x*7, green is y*3 and blue is x+y, each taken modulo 256, so neighbouring pixels differ
// and a shifted or flipped pixel shows. For example, (2, 1) gives red 14, green 3 and blue 3.
std::uint32_t patternPixel(int x, int y) {
    return (static_cast<std::uint32_t>(x * 7 & 255) << 16) | (static_cast<std::uint32_t>(y * 3 & 255) << 8) |
           static_cast<std::uint32_t>((x + y) & 255);
}

// A fresh image (count 0) of the pattern above.
InlineRgbImage* patternImage(Point size) {
    // The image comes back with count 0, and each caller hands it to a Ref, which owns it from
    // then on.
    InlineRgbImage* image = InlineRgbImage::create(size);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            const std::uint32_t p = patternPixel(x, y);
            // Rows hold three bytes per pixel in red, green, blue order, so pixel x starts at byte
            // 3*x of its row.
            std::uint8_t* px = image->row(y) + 3 * x;
            px[0] = std::uint8_t(p >> 16);
            px[1] = std::uint8_t(p >> 8);
            px[2] = std::uint8_t(p);
        }
    return image;
}

// This undoes the packing of patternImage, so a pixel read back can be compared with patternPixel
// directly.
std::uint32_t pixelOf(const RgbImage& image, int x, int y) {
    const std::uint8_t* p = image.row(y) + 3 * x;
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

// The blits of one drawing, as an enhanced metafile recorded them.
struct Blit {
    // x and y are the destination; width and height come from the record's source width and scan
    // count.
    int x, y, width, height;
};

// Only SetDIBitsToDevice records are kept, so each entry is one band the image blitted; returning
// 1 lets EnumEnhMetaFile go on to the next record.
int CALLBACK collectBlit(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM list) {
    if (record->iType == EMR_SETDIBITSTODEVICE) {
        const auto* r = reinterpret_cast<const EMRSETDIBITSTODEVICE*>(record);
        reinterpret_cast<std::vector<Blit>*>(list)->push_back(
            {int(r->xDest), int(r->yDest), int(r->cxSrc), int(r->cScans)});
    }
    return 1;
}

std::vector<Blit> recordBlits(const RgbImage& image, const Rect& source, Point at) {
    // A reference-less metafile DC records calls instead of drawing them.
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    {
        WinGC gc(dc, nullptr);
        gc.intersectClip(Rect(0, 0, 4096, 4096));  // a metafile has no clip box of its own
        image.drawRect(source, gc, at);
    }
    // The WinGC in the block above is destroyed first, so the DC is closed only after the context
    // is done with it.
    HENHMETAFILE file = CloseEnhMetaFile(dc);
    std::vector<Blit> blits;
    // Passing no DC makes EnumEnhMetaFile only walk the records; it does not play them back.
    EnumEnhMetaFile(nullptr, file, &collectBlit, &blits, nullptr);
    DeleteEnhMetaFile(file);
    return blits;
}

}  // namespace

// The image is 100 x 50 (2:1). For a 1000 x 10 box the height limits, giving 20 x 10. For 33 x
// 1000, half of 33 is 16.5, which becomes 17. Empty or negative boxes still give 1 x 1, and a 200
// x 100 box enlarges.
TEST(RgbImage, ScaledToFitKeepsTheAspectRatioAndAtLeastOnePixel) {
    Ref<RgbImage> image(patternImage(Point(100, 50)));
    // The two resolutions differ, so a swapped or dropped value would show in the fitted copies.
    image->setResolution(300, 150);
    struct Case {
        Point box, fitted;
    } cases[] = {{{30, 30}, {30, 15}}, {{1, 1000}, {1, 1}}, {{1000, 10}, {20, 10}}, {{33, 1000}, {33, 17}},
                 {{0, 0}, {1, 1}},     {{-5, 40}, {1, 1}},  {{200, 100}, {200, 100}}};
    for (const Case& c : cases) {
        Ref<RgbImage> fitted(image->scaledToFit(c.box));
        EXPECT_EQ(fitted->size(), c.fitted) << c.box.x << "x" << c.box.y;
        // Every differing size gives a new image, never the original.
        EXPECT_NE(fitted.get(), image.get());
        EXPECT_EQ(fitted->xDpi(), 300);
        EXPECT_EQ(fitted->yDpi(), 150);
    }
    // A 100 x 1000 box fits the 100 x 50 image exactly, so no copy is made.
    EXPECT_EQ(image->scaledToFit(Point(100, 1000)), image.get()) << "the same size: the image itself";
    Ref<RgbImage> empty(InlineRgbImage::create(Point(0, 7)));
    // A zero width leaves nothing to scale by, so the image itself comes back.
    EXPECT_EQ(empty->scaledToFit(Point(30, 30)), empty.get()) << "no side to divide by";
}

TEST(RgbImage, CopiesAndTurnsKeepPixelsAndResolution) {
    Ref<RgbImage> image(patternImage(Point(3, 2)));
    image->setResolution(200, 100);
    Ref<RgbImage> copy(image->copy());
    ASSERT_NE(copy.get(), image.get());
    ASSERT_EQ(copy->size(), Point(3, 2));
    // Nine bytes is 3 pixels times 3 bytes, with no padding at the row's end.
    EXPECT_EQ(copy->raster().bytesPerRow, 9);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(pixelOf(*copy, x, y), patternPixel(x, y));

    struct Case {
        int turns;
        Point size;
        Point whereOrigin;  // where source pixel (0, 0) lands
        Point whereCorner;  // where source pixel (2, 1) lands
    } cases[] = {{0, {3, 2}, {0, 0}, {2, 1}},
                 {1, {2, 3}, {1, 0}, {0, 2}},
                 {2, {3, 2}, {2, 1}, {0, 0}},
                 {3, {2, 3}, {0, 2}, {1, 0}}};
    for (const Case& c : cases) {
        Ref<RgbImage> turned(image->rotated(c.turns));
        ASSERT_EQ(turned->size(), c.size) << c.turns;
        EXPECT_EQ(pixelOf(*turned, c.whereOrigin.x, c.whereOrigin.y), patternPixel(0, 0)) << c.turns;
        EXPECT_EQ(pixelOf(*turned, c.whereCorner.x, c.whereCorner.y), patternPixel(2, 1)) << c.turns;
        EXPECT_EQ(turned->xDpi(), 200);
        EXPECT_EQ(turned->yDpi(), 100);
    }
    // Turn counts outside 0 to 3 throw int -1; deleteSelf runs only if no throw happened.
    for (int turns : {-1, 4}) {
        try {
            image->rotated(turns)->deleteSelf();
            ADD_FAILURE() << turns << " turns";
        } catch (int code) {
            EXPECT_EQ(code, -1);
        }
    }
    // An image with no rows still turns, and its sides swap.
    Ref<RgbImage> flat(InlineRgbImage::create(Point(4, 0)));
    Ref<RgbImage> upright(flat->rotated(1));
    EXPECT_EQ(upright->size(), Point(0, 4));
}

TEST(RgbImage, SidesBelowZeroOrBeyondThirtyOneBitsThrowBeforeAllocating) {
    testkit::AllocationScope scope;
    // Each size has a negative side or too many bytes. 65536 x 65536 pixels overflows; 0x2AAAAAAB
    // times 3 bytes is past 31 bits in a single row; 40000 x 20000 x 3 is 2.4 billion bytes.
    for (Point size : {Point(-1, 1), Point(1, -1), Point(65536, 65536), Point(0x2AAAAAAB, 1), Point(40000, 20000)}) {
        try {
            InlineRgbImage::create(size)->deleteSelf();
            ADD_FAILURE() << size.x << "x" << size.y << " made";
        } catch (int code) {
            EXPECT_EQ(code, -1) << size.x << "x" << size.y;
        }
    }
    // The throws come before any allocation, so nothing is left behind.
    EXPECT_EQ(scope.leaked(), 0);
    Ref<RgbImage> empty(InlineRgbImage::create(Point(0, 0)));
    // An image made without a resolution reports 72 dpi on both axes.
    EXPECT_EQ(empty->xDpi(), 72);
    EXPECT_EQ(empty->yDpi(), 72);
}

TEST(RgbImage, DrawRectPutsTheImagePixelsWhereAsked) {
    Ref<RgbImage> image(patternImage(Point(20, 12)));
    DibCanvas canvas(40, 30, kWhite);
    WinGC gc(canvas.dc(), nullptr);
    // The source's top left at (5, 6); the source sticks out left and above
    // the image, so only its inside part is drawn, at the matching place.
    image->drawRect(Rect(-2, -3, 8, 6), gc, Point(5, 6));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const int ix = x - 5 - 2, iy = y - 6 - 3;  // image pixel under (x, y)
            const bool inside = x >= 7 && x < 15 && y >= 9 && y < 15;
            ASSERT_EQ(canvas.pixel(x, y), inside ? patternPixel(ix + 0, iy + 0) : kWhite) << x << "," << y;
        }

    canvas.clear(kWhite);
    // draw puts the whole 20 x 12 image at (3, 4), covering (3, 4) to (22, 15).
    image->draw(gc, Point(3, 4));
    EXPECT_EQ(canvas.pixel(3, 4), patternPixel(0, 0));
    EXPECT_EQ(canvas.pixel(22, 15), patternPixel(19, 11));
    EXPECT_EQ(canvas.countOtherOutside(3, 4, 23, 16, kWhite), 0);
}

TEST(RgbImage, DrawRectStaysInsideTheClip) {
    Ref<RgbImage> image(patternImage(Point(20, 12)));
    DibCanvas canvas(40, 30, kWhite);
    WinGC gc(canvas.dc(), nullptr);
    gc.intersectClip(Rect(10, 8, 16, 11));
    image->draw(gc, Point(2, 2));
    // The image is placed at (2, 2), so canvas (10, 8) shows image pixel (8, 6).
    EXPECT_EQ(canvas.pixel(10, 8), patternPixel(8, 6));
    EXPECT_EQ(canvas.pixel(15, 10), patternPixel(13, 8));
    EXPECT_EQ(canvas.countOtherOutside(10, 8, 16, 11, kWhite), 0);

    canvas.clear(kWhite);
    // The image would cover (20, 20) onward, while the clip ends at (16, 11).
    image->draw(gc, Point(20, 20));  // wholly outside the clip
    EXPECT_EQ(canvas.countOther(0, 0, 40, 30, kWhite), 0);
}

TEST(RgbImage, DrawRectBlitsBandsOfAtMost256RowsAndHalvesThemWhenMemoryIsShort) {
    Ref<RgbImage> image(patternImage(Point(10, 600)));
    // 600 rows split into bands of 256, 256 and 88. The band tops are 3, 3 + 256 = 259 and 259 +
    // 256 = 515.
    const std::vector<Blit> blits = recordBlits(*image, Rect(0, 0, 10, 600), Point(4, 3));
    ASSERT_EQ(blits.size(), 3u);
    const int rows[3] = {256, 256, 88}, tops[3] = {3, 259, 515};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(blits[std::size_t(i)].height, rows[i]) << i;
        EXPECT_EQ(blits[std::size_t(i)].y, tops[i]) << i;
        EXPECT_EQ(blits[std::size_t(i)].x, 4) << i;
        EXPECT_EQ(blits[std::size_t(i)].width, 10) << i;
    }

    {
        testkit::InjectedFailure failure(1);  // no buffer of 256 rows
        const std::vector<Blit> halved = recordBlits(*image, Rect(0, 0, 10, 600), Point(0, 0));
        EXPECT_TRUE(failure.happened());
        // After one failed buffer the bands are 128 rows: 4 x 128 = 512, and the remaining 88 rows
        // make the fifth band. The band size does not grow back.
        ASSERT_EQ(halved.size(), 5u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(halved[std::size_t(i)].height, 128) << i;
        EXPECT_EQ(halved[4].height, 88);
    }
    {
        testkit::InjectedFailure failure(1, 20);  // not even one row
        // With these failures the halving goes below one row, and drawRect draws nothing; it does
        // not throw.
        EXPECT_TRUE(recordBlits(*image, Rect(0, 0, 10, 600), Point(0, 0)).empty());
    }

    // The same drawing in pixels: bottom-up bands in blue, green, red order.
    DibCanvas canvas(12, 600, kWhite);
    WinGC gc(canvas.dc(), nullptr);
    image->draw(gc, Point(1, 0));
    // The rows sit on both sides of each band edge and at the last row, so a band drawn upside
    // down or in the wrong place changes at least one checked pixel.
    for (int y : {0, 255, 256, 257, 511, 512, 599})
        for (int x : {0, 9}) ASSERT_EQ(canvas.pixel(x + 1, y), patternPixel(x, y)) << x << "," << y;
}
