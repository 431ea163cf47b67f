// Icons and bitmaps of the program's resources, drawn through a WinGC on a
// DIB section.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "DibCanvas.h"
#include "Failure.h"
#include "Image.h"
#include "Ref.h"
#include "WinGC.h"
#include "WinIcon.h"
#include "WinImage.h"
#include "WinLoader.h"

using namespace framework;
using Rect = framework::Rectangle;  // windows.h has a function of that name
using frameworktest::DibCanvas;

namespace {

// Background colour that each canvas starts with; a pixel counts as drawn only when it differs
// from this.
constexpr std::uint32_t kGround = 0x123456;

// The opaque pixels of the test icons (see make_resources.py).
std::uint32_t iconPixel(int x, int y) {
    // Red is 8*x and green is 8*y, so x and y up to 31 stay within a byte. For example, (3, 2)
    // gives 0x181040.
    return (static_cast<std::uint32_t>(8 * x) << 16) | (static_cast<std::uint32_t>(8 * y) << 8) | 0x40;
}

// Each test that loads a resource by name calls this first.
void useModuleLoader() { new WinLoader(GetModuleHandleA(nullptr)); }  // the current loader holds it

}  // namespace

TEST(WinIcon, DrawsStretchedIntoItsRectangleOnly) {
    useModuleLoader();
    Ref<WinIcon> icon(WinIcon::load("BANDICON"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(lookupAs<WinIcon>(icon.get(), WinIcon::access), icon.get());
    EXPECT_EQ(WinIcon::load("MISSING"), nullptr);

    DibCanvas canvas(40, 40, kGround);
    WinGC gc(canvas.dc(), nullptr);
    icon->draw(&gc, Rect(4, 4, 20, 20), 0);
    // The 32-pixel icon is squeezed into the 16 columns 4..19, so its band from x = 24 lands on
    // columns 16..19. That leaves 12 opaque columns by 16 rows, which is 192 changed pixels.
    EXPECT_EQ(canvas.countOtherOutside(4, 4, 20, 20, kGround), 0);
    // The icon's transparent band (x >= 24 of 32) is the last quarter of the 16 pixels.
    EXPECT_EQ(canvas.countOther(4, 4, 16, 20, kGround), 12 * 16);
    // Columns 17..19 lie inside the transparent band, so they must keep the ground colour.
    EXPECT_EQ(canvas.countOther(17, 4, 20, 20, kGround), 0);

    WinGC nowhere(nullptr, nullptr);
    icon->draw(&nowhere, Rect(0, 0, 32, 32), 1);  // no device context: nothing
}

TEST(WinIcon, HighlightingCheckersTheOpaquePixelsOnce) {
    useModuleLoader();
    Ref<WinIcon> icon(WinIcon::load("BANDICON"));
    ASSERT_TRUE(icon);
    const std::uint32_t highlight = frameworktest::systemColour(COLOR_HIGHLIGHT);
    DibCanvas canvas(32, 32, kGround);
    WinGC gc(canvas.dc(), nullptr);
    // Passing 1 asks for the highlighted form, which is built and kept by the icon.
    icon->draw(&gc, Rect(0, 0, 32, 32), 1);
    HICON made = icon->highlighted();
    ASSERT_NE(made, nullptr);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Opaque pixels where x + y is odd take the highlight colour, and the rest keep the
            // icon's colour. For example, (1, 0) is highlight and (0, 0) is 0x000040; the band
            // from x = 24 stays ground.
            const std::uint32_t expected = x >= 24 ? kGround : (x + y) % 2 ? highlight : iconPixel(x, y);
            ASSERT_EQ(canvas.pixel(x, y), expected) << x << "," << y;
        }

    canvas.clear(kGround);
    icon->draw(&gc, Rect(0, 0, 32, 32), 1);
    // A second highlighted draw reuses the same handle rather than building another.
    EXPECT_EQ(icon->highlighted(), made) << "made once";
    EXPECT_EQ(canvas.pixel(1, 0), highlight);

    icon->draw(&gc, Rect(0, 0, 32, 32), 0);
    EXPECT_EQ(canvas.pixel(1, 0), iconPixel(1, 0)) << "the icon itself is unchanged";
}

TEST(WinIcon, AFullyTransparentIconHighlightsToItself) {
    useModuleLoader();
    Ref<WinIcon> icon(WinIcon::load("CLEARICON"));
    ASSERT_TRUE(icon);
    DibCanvas canvas(32, 32, kGround);
    WinGC gc(canvas.dc(), nullptr);
    icon->draw(&gc, Rect(0, 0, 32, 32), 1);
    // Even with no opaque pixel to checker, a highlighted handle exists, and drawing it leaves the
    // canvas untouched.
    EXPECT_NE(icon->highlighted(), nullptr);
    EXPECT_EQ(canvas.countOther(0, 0, 32, 32, kGround), 0);
}

TEST(WinIcon, ABitmapResourceIsAnImageOfItsSizeDrawnExactly) {
    useModuleLoader();
    Ref<Image> image(loadImageResource("WIDEBITMAP"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->extent(), Point(100, 40));
    ASSERT_NE(lookupAs<WinImage>(image.get(), WinImage::access), nullptr);

    DibCanvas canvas(110, 50, kGround);
    WinGC gc(canvas.dc(), nullptr);
    // The bitmap is copied at its own size, 100 by 40, with no stretching.
    gc.drawImage(image.get(), Point(3, 2));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            const std::uint32_t expected =
                (static_cast<std::uint32_t>(2 * x) << 16) | (static_cast<std::uint32_t>(6 * y) << 8) | ((x + y) & 255);
            ASSERT_EQ(canvas.pixel(3 + x, 2 + y), expected) << x << "," << y;
        }
    EXPECT_EQ(canvas.countOtherOutside(3, 2, 103, 42, kGround), 0);

    // A missing bitmap does not return null, unlike WinIcon::load; it throws the int kNoMemory.
    try {
        loadImageResource("MISSING");
        ADD_FAILURE() << "a missing bitmap did not throw";
    } catch (int code) {
        EXPECT_EQ(code, kNoMemory);
    }
}
