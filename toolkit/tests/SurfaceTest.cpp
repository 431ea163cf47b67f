// Off-screen surfaces and the image part, drawn into DIB sections.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "DibCanvas.h"
#include "ImagePart.h"
#include "Ref.h"
#include "RgbImage.h"
#include "WinGC.h"
#include "WinImage.h"
#include "WinOffscreenSurface.h"

using framework::DisplaySurface;
using framework::GC;
using framework::Point;
using framework::Ref;
using framework::WinGC;
using Rect = framework::Rectangle;
using frameworktest::DibCanvas;
using toolkit::createOffscreenSurface;
using toolkit::ImagePart;
using toolkit::InlineRgbImage;
using toolkit::RgbImage;
using toolkit::WinOffscreenSurface;

namespace {

// The colours are in the 0xRRGGBB form that the canvas pixels are compared in.
constexpr std::uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kBlack = 0;

}  // namespace

TEST(OffscreenSurface, TakesItsSizeFromTheBitmapNotTheRectanglesPlace) {
    DibCanvas canvas(4, 4);
    WinGC screen(canvas.dc(), nullptr);
    // The rectangle has its top left at (10, 10) and is 100 x 50.
    Ref<WinOffscreenSurface> surface(createOffscreenSurface(screen, Rect(10, 10, 110, 60)));
    // The point starts at (-1, -1), so a getter that wrote nothing would fail the check.
    Point p(-1, -1);
    surface->origin(p);
    EXPECT_EQ(p, Point(0, 0));
    surface->extent(p);
    EXPECT_EQ(p, Point(100, 50));
    surface->resolution(p);
    EXPECT_GT(p.x, 0);
    EXPECT_GT(p.y, 0);
    EXPECT_EQ(surface->lookup(DisplaySurface::access), static_cast<DisplaySurface*>(surface.get()));
}

TEST(OffscreenSurface, LivesWhileAContextHoldsItAndCopiesOrStretchesOntoTheScreen) {
    DibCanvas canvas(20, 12, kWhite);
    WinGC screen(canvas.dc(), nullptr);
    Ref<GC> context;
    {
        Ref<WinOffscreenSurface> surface(createOffscreenSurface(screen, Rect(0, 0, 2, 2)));
        context.assign(surface->graphicsContext());
        // The count is two: the Ref in this block and the context.
        EXPECT_EQ(surface->referenceCount(), 2);
    }
    ASSERT_NE(framework::lookupAs<WinGC>(context.get(), WinGC::access), nullptr);
    auto* offscreen = dynamic_cast<toolkit::WinOffscreenGC*>(context.get());
    ASSERT_NE(offscreen, nullptr);
    // Once the block's Ref is gone, the context is the only holder left.
    EXPECT_EQ(offscreen->surface()->referenceCount(), 1) << "the context keeps the released surface";

    // A 2 x 2 checker: red and blue on the first row, blue and red below.
    context->setForeground(framework::Colour(kRed));
    context->fillRect(Rect(0, 0, 2, 2));
    context->setForeground(framework::Colour(kBlue));
    context->fillRect(Rect(1, 0, 2, 1));
    context->fillRect(Rect(0, 1, 1, 2));

    // The 2 x 2 source is stretched to 8 x 8 at (2, 2), so each source pixel becomes a 4 x 4
    // quadrant.
    toolkit::stretchSurface(*context, Rect(0, 0, 2, 2), screen, Rect(2, 2, 10, 10));
    struct Case {
        int left, top;
        std::uint32_t colour;
    } quadrants[] = {{2, 2, kRed}, {6, 2, kBlue}, {2, 6, kBlue}, {6, 6, kRed}};
    for (const Case& q : quadrants) EXPECT_EQ(canvas.countOther(q.left, q.top, q.left + 4, q.top + 4, q.colour), 0) << q.left << "," << q.top;
    EXPECT_EQ(canvas.countOtherOutside(2, 2, 10, 10, kWhite), 0);

    canvas.clear(kWhite);
    // Column 1 of the source, blue above red, is copied unscaled to (15, 5).
    toolkit::copySurface(*context, Rect(1, 0, 2, 2), screen, Point(15, 5));
    EXPECT_EQ(canvas.pixel(15, 5), kBlue);
    EXPECT_EQ(canvas.pixel(15, 6), kRed);
    EXPECT_EQ(canvas.countOtherOutside(15, 5, 16, 7, kWhite), 0);
}

TEST(ImagePart, DrawsItsPictureAtItsOriginAndKeepsOnlyTheTopLeftOfALayout) {
    DibCanvas canvas(16, 12, kWhite);
    WinGC gc(canvas.dc(), nullptr);
    Ref<RgbImage> picture(InlineRgbImage::create(Point(3, 2)));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) picture->row(y)[3 * x + 1] = 0xFF;  // green
    Ref<ImagePart> part(ImagePart::create(picture.get(), Point(4, 5)));
    EXPECT_EQ(part->preferredSize(), Point(3, 2));
    // The bounds are the picture's size placed at the given origin.
    EXPECT_EQ(part->bounds(), Rect(4, 5, 7, 7));
    EXPECT_FALSE(part->drawBackground(gc));
    part->draw(gc);
    EXPECT_EQ(canvas.countOther(4, 5, 7, 7, kGreen), 0);
    EXPECT_EQ(canvas.countOtherOutside(4, 5, 7, 7, kWhite), 0);

    // Only the rectangle's top left is used; its far corner is ignored.
    part->layout(Rect(8, 1, 100, 100), 1);
    EXPECT_EQ(part->bounds(), Rect(8, 1, 11, 3)) << "the picture's size, not the rectangle's";

    // A bitmap image goes through the context's image drawing.
    HBITMAP bitmap = CreateCompatibleBitmap(canvas.dc(), 2, 2);
    {
        // The bitmap is blackened through a memory DC. The old object is selected back before
        // DeleteDC, so the bitmap is no longer selected when the DC goes.
        HDC memory = CreateCompatibleDC(canvas.dc());
        HGDIOBJ old = SelectObject(memory, bitmap);
        PatBlt(memory, 0, 0, 2, 2, BLACKNESS);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    // The part is placed at (12, 9) with the bitmap's 2 x 2 size.
    Ref<ImagePart> bitmapPart(ImagePart::create(new framework::WinImage(bitmap, Point(2, 2)), Point(12, 9)));
    EXPECT_EQ(bitmapPart->bounds(), Rect(12, 9, 14, 11));
    canvas.clear(kWhite);
    bitmapPart->draw(gc);
    EXPECT_EQ(canvas.countOther(12, 9, 14, 11, kBlack), 0);
    EXPECT_EQ(canvas.countOtherOutside(12, 9, 14, 11, kWhite), 0);
}
