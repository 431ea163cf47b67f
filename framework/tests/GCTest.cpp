// The graphics context on GDI: pixels are read back from a DIB section that a
// WinGC draws on through a memory device context.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "DibCanvas.h"
#include "Failure.h"
#include "Image.h"
#include "Ref.h"
#include "WinGC.h"
#include "WinImage.h"
#include "WinLoader.h"

using namespace framework;
using Rect = framework::Rectangle;  // windows.h has a function of that name
using frameworktest::DibCanvas;

namespace {

// Colours are 0xRRGGBB, as the canvas reads its pixels back.
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;
// The rows alternate 10101010 and 01010101; bit 7 is the leftmost pixel.
constexpr GC::Pattern kChecker = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};

// The pixel of the wide test bitmap (see make_resources.py).
std::uint32_t widePixel(int x, int y) {
    // Red is 2x, green 6y and blue (x + y) & 255; for example (50, 0) gives 0x640032. In a 100 by
    // 40 image no part exceeds 255.
    return (static_cast<std::uint32_t>(2 * x) << 16) | (static_cast<std::uint32_t>(6 * y) << 8) | ((x + y) & 255);
}

// This is null when the GC has no device context, as for a window GC made without a window.
HDC deviceContextOf(GC& gc) {
    HDC* dc = lookupAs<HDC>(&gc, WinGC::DC);
    return dc ? *dc : nullptr;
}

}  // namespace

TEST(GC, LinesAreOnePixelWideAndIncludeTheirEnd) {
    DibCanvas canvas(20, 6);
    WinGC gc(canvas.dc(), nullptr);
    gc.setForeground(Colour(kRed));
    EXPECT_EQ(gc.foreground(), Colour(kRed));
    // The line size widens frames only, so the line below stays one pixel wide.
    gc.setLineSize(Point(4, 4));  // frames only
    gc.moveTo(Point(0, 0));
    gc.lineTo(Point(10, 0));
    // GDI's LineTo leaves out the end point, yet all 11 pixels from 0 to 10 must be red, so the
    // end is drawn too.
    for (int x = 0; x <= 10; ++x) EXPECT_EQ(canvas.pixel(x, 0), kRed) << x;
    EXPECT_EQ(canvas.countOtherOutside(0, 0, 11, 1, kWhite), 0);

    // The line starts at the current position (10, 0) left by the last line.
    gc.lineTo(Point(10, 4));  // on from the end of the last line
    for (int y = 0; y <= 4; ++y) EXPECT_EQ(canvas.pixel(10, y), kRed) << y;
    EXPECT_EQ(canvas.pixel(10, 5), kWhite);
    EXPECT_EQ(canvas.pixel(11, 4), kWhite);
}

TEST(GC, FillsUseThePatternAndErasesTheBackground) {
    DibCanvas canvas(24, 8);
    WinGC gc(canvas.dc(), nullptr);
    gc.setForeground(Colour(kRed));
    gc.setBackground(Colour(kBlue));
    EXPECT_EQ(gc.background(), Colour(kBlue));
    EXPECT_EQ(gc.pattern(), GC::Pattern::solid());

    // The solid pattern has every bit set, so the fill is all foreground.
    gc.fillRect(Rect(0, 0, 8, 8));
    EXPECT_EQ(canvas.countOther(0, 0, 8, 8, kRed), 0) << "all ones: solid foreground";

    gc.setPattern(kChecker);
    EXPECT_EQ(gc.pattern(), kChecker);
    gc.fillRect(Rect(8, 0, 16, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Set bits take the foreground and clear bits the background; row 0 is 0xAA, so x = 0
            // is red and x = 1 is blue.
            const bool set = (kChecker.rows[y] >> (7 - x)) & 1;
            EXPECT_EQ(canvas.pixel(8 + x, y), set ? kRed : kBlue) << x << "," << y;
        }

    gc.eraseRect(Rect(16, 0, 24, 8));
    EXPECT_EQ(canvas.countOther(16, 0, 24, 8, kBlue), 0);
}

TEST(GC, FramesAreAsWideAsTheLineSize) {
    DibCanvas canvas(16, 16);
    WinGC gc(canvas.dc(), nullptr);
    gc.setForeground(Colour(kRed));
    gc.setLineSize(Point(2, 2));
    EXPECT_EQ(gc.lineSize(), Point(2, 2));
    // The right and bottom edges are exclusive, so a frame two wide covers 2–3 and 10–11, and 4 to
    // 9 stay inside.
    gc.frameRect(Rect(2, 2, 12, 12));
    for (int i : {2, 3, 10, 11}) {
        EXPECT_EQ(canvas.pixel(i, 6), kRed) << "column " << i;
        EXPECT_EQ(canvas.pixel(6, i), kRed) << "row " << i;
    }
    EXPECT_EQ(canvas.countOther(4, 4, 10, 10, kWhite), 0) << "inside the frame";
    EXPECT_EQ(canvas.countOtherOutside(2, 2, 12, 12, kWhite), 0);
}

TEST(GC, EllipsesAndRoundedRectanglesLeaveTheCorners) {
    DibCanvas canvas(40, 20);
    WinGC gc(canvas.dc(), nullptr);
    gc.setForeground(Colour(kRed));
    gc.setBackground(Colour(kBlue));
    gc.fillEllipse(Rect(0, 0, 20, 20));
    // The fill uses the foreground and the erase the background, with 10 by 10 corners.
    gc.eraseRoundRect(Rect(20, 0, 40, 20), Point(10, 10));
    EXPECT_EQ(canvas.pixel(10, 10), kRed);
    EXPECT_EQ(canvas.pixel(30, 10), kBlue);
    EXPECT_EQ(canvas.pixel(30, 0), kBlue) << "a rounded rectangle keeps its straight edges";
    for (int left : {0, 20})
        for (Point corner : {Point(0, 0), Point(19, 0), Point(0, 19), Point(19, 19)})
            EXPECT_EQ(canvas.pixel(left + corner.x, corner.y), kWhite) << left << ": " << corner.x << "," << corner.y;

    canvas.clear(kWhite);
    gc.frameEllipse(Rect(0, 0, 20, 20));
    EXPECT_EQ(canvas.pixel(10, 0), kRed);
    EXPECT_EQ(canvas.pixel(10, 10), kWhite) << "a frame leaves the inside";
    EXPECT_EQ(canvas.pixel(0, 0), kWhite);
}

TEST(GC, ClippingEverythingAwayLeavesEmptyBounds) {
    DibCanvas canvas(20, 20);
    WinGC gc(canvas.dc(), nullptr);
    // Before any clipping, the bounds are the whole bitmap.
    EXPECT_EQ(gc.clipBounds(), Rect(0, 0, 20, 20));
    gc.intersectClip(Rect(5, 5, 10, 10));
    EXPECT_EQ(gc.clipBounds(), Rect(5, 5, 10, 10));
    gc.setForeground(Colour(kRed));
    gc.fillRect(Rect(0, 0, 20, 20));
    EXPECT_EQ(canvas.countOtherOutside(5, 5, 10, 10, kWhite), 0);

    // Excluding everything gives the empty rectangle, not the last bounds.
    gc.excludeClip(Rect(0, 0, 20, 20));
    EXPECT_EQ(gc.clipBounds(), Rect(0, 0, 0, 0));
}

TEST(GC, SavesOfAllContextsShareOneStack) {
    DibCanvas canvasA(10, 10), canvasB(10, 10);
    WinGC a(canvasA.dc(), nullptr), b(canvasB.dc(), nullptr);
    a.setLineSize(Point(3, 3));
    b.setLineSize(Point(7, 5));
    b.setPattern(kChecker);

    // Every WinGC pushes onto one stack, so a.restore pops the state B saved last: B's line size
    // 7,5 and its checker pattern. The device context itself is restored on A's own context, which
    // undoes the translate, so the fill at 0,0 lands there.
    a.save();
    a.translate(Point(4, 4));
    b.save();
    b.setLineSize(Point(1, 1));
    a.restore();
    EXPECT_EQ(a.lineSize(), Point(7, 5)) << "the newest save was B's";
    EXPECT_EQ(a.pattern(), kChecker);
    a.setForeground(Colour(kRed));
    a.fillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(canvasA.pixel(0, 0), kRed) << "A's own device context state came back";

    // B now pops what A saved: line size 3,3 and the solid pattern.
    b.restore();
    EXPECT_EQ(b.lineSize(), Point(3, 3));
    EXPECT_EQ(b.pattern(), GC::Pattern::solid());
}

TEST(GC, RestoreWithAnEmptyStackDoesNothing) {
    DibCanvas canvas(4, 4);
    WinGC gc(canvas.dc(), nullptr);
    gc.setLineSize(Point(4, 2));
    // A save level of 1 shows that the context had no saves before; after gc.restore the next
    // level is 2, so no RestoreDC was made. The last line removes the test's own saves.
    ASSERT_EQ(SaveDC(canvas.dc()), 1);
    gc.restore();
    EXPECT_EQ(gc.lineSize(), Point(4, 2));
    EXPECT_EQ(SaveDC(canvas.dc()), 2) << "the device context was not restored";
    RestoreDC(canvas.dc(), 1);
}

TEST(GC, RasterModes) {
    DibCanvas canvas(4, 4);
    WinGC gc(canvas.dc(), nullptr);
    EXPECT_EQ(gc.rasterMode(), GC::kCopy);
    const struct {
        int set;
        int expected;
        int rop2;
    } cases[] = {
        {GC::kNotMerge, GC::kNotMerge, R2_NOTMERGEPEN},
        {GC::kNotXor, GC::kNotXor, R2_NOTXORPEN},
        {3, GC::kNotXor, R2_NOTXORPEN},  // unknown modes change nothing
        {-1, GC::kNotXor, R2_NOTXORPEN},
        {GC::kCopy, GC::kCopy, R2_COPYPEN},
    };
    for (const auto& c : cases) {
        // Unknown modes such as 3 and -1 leave the mode set before unchanged.
        gc.setRasterMode(c.set);
        EXPECT_EQ(gc.rasterMode(), c.expected) << c.set;
        EXPECT_EQ(GetROP2(canvas.dc()), c.rop2) << c.set;
    }
    SetROP2(canvas.dc(), R2_XORPEN);
    // The mode is read back from the context, and a ROP2 with no GC mode reports -1.
    EXPECT_EQ(gc.rasterMode(), -1);
}

TEST(GC, ImagePartsCopyOnlyWhatLiesInsideTheImage) {
    // The loader lets loadImageResource find resources in this program; it is not deleted here.
    new WinLoader(GetModuleHandleA(nullptr));
    Ref<Image> image(loadImageResource("WIDEBITMAP"));
    ASSERT_EQ(image->extent(), Point(100, 40));
    DibCanvas canvas(60, 40);
    WinGC gc(canvas.dc(), nullptr);
    // The source is cut to the image, which leaves x 50–100 and y 0–30, that is 50 by 30 pixels.
    // That part lands at (5, 5) itself, not 10 rows lower, so canvas row 5 shows image row 0.
    gc.drawImagePart(image.get(), Rect(50, -10, 150, 30), Point(5, 5));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(canvas.pixel(5 + x, 5 + y), widePixel(50 + x, y)) << x << "," << y;
    EXPECT_EQ(canvas.countOtherOutside(5, 5, 55, 35, kWhite), 0);

    canvas.clear(kWhite);
    // A source wholly right of the image, a null image and an image without a bitmap all draw
    // nothing.
    gc.drawImagePart(image.get(), Rect(100, 0, 120, 10), Point(0, 0));
    gc.drawImage(nullptr, Point(0, 0));
    Ref<Image> bare(new Image(Point(5, 5)));  // no bitmap behind it
    gc.drawImage(bare.get(), Point(0, 0));
    EXPECT_EQ(canvas.countOther(0, 0, 60, 40, kWhite), 0);
}

TEST(GC, TextIsDrawnOnTheBackgroundInsideItsRectangle) {
    DibCanvas canvas(100, 40);
    WinGC gc(canvas.dc(), nullptr);
    SelectObject(canvas.dc(), GetStockObject(DEFAULT_GUI_FONT));
    const Point whole = gc.textExtent("Hello", 0);
    // A length of 0 or less measures the whole text, and a length of 5 measures only "Hello" out
    // of "Hello!".
    EXPECT_EQ(gc.textExtent("Hello", -3), whole) << "a length <= 0 takes the whole text";
    EXPECT_EQ(gc.textExtent("Hello!", 5), whole);
    EXPECT_GT(whole.x, gc.textExtent("He", 2).x);
    const Rect metrics = gc.fontMetrics();
    // top holds the ascent and bottom the ascent plus descent, which equals the text height.
    EXPECT_GT(metrics.top, 0) << "the ascent";
    EXPECT_EQ(metrics.bottom, whole.y) << "ascent + descent";

    gc.setForeground(Colour(0x000000));
    gc.setBackground(Colour(0x00FF00));
    // The mode is made transparent first, yet the green background must still appear inside the
    // box and the mode must come back as TRANSPARENT.
    SetBkMode(canvas.dc(), TRANSPARENT);
    const Rect box(10, 5, 50, 35);
    gc.drawTextInRect(box, "Hello", 0);
    EXPECT_EQ(canvas.countOtherOutside(box.left, box.top, box.right, box.bottom, kWhite), 0);
    const int inside = box.width() * box.height();
    EXPECT_LT(canvas.countOther(box.left, box.top, box.right, box.bottom, 0x000000), inside) << "text";
    EXPECT_LT(canvas.countOther(box.left, box.top, box.right, box.bottom, 0x00FF00), inside) << "on the background";
    EXPECT_EQ(GetBkMode(canvas.dc()), TRANSPARENT) << "the background mode is put back";
    // Rows holding any non-white pixel are the text cell; it must span the text height, with the
    // spaces above and below differing by at most one row.
    int first = box.bottom, last = box.top - 1;  // the rows the text cell covers
    for (int y = box.top; y < box.bottom; ++y)
        if (canvas.countOther(box.left, y, box.right, y + 1, kWhite)) {
            if (first > y) first = y;
            last = y;
        }
    EXPECT_EQ(last - first + 1, whole.y);
    EXPECT_LE(std::abs((first - box.top) - (box.bottom - 1 - last)), 1) << "centred vertically";

    gc.drawTextAt(Point(60, 30), "ab", 2);
    POINT at{};
    GetCurrentPositionEx(canvas.dc(), &at);
    // Drawing at a point moves the current position right by the text's width.
    EXPECT_EQ(at.x, 60 + gc.textExtent("ab", 2).x) << "the current position moves past the text";
    EXPECT_EQ(at.y, 30);
}

TEST(GC, TextMeasuresOfADeadDeviceContextThrow) {
    // A deleted context makes both text measures fail, and each must throw kNoTextMetrics.
    HDC dead = CreateCompatibleDC(nullptr);
    DeleteDC(dead);
    WinGC gc(dead, nullptr);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                gc.textExtent("x", 1);
            else
                gc.fontMetrics();
            ADD_FAILURE() << "attempt " << attempt << " did not throw";
        } catch (int code) {
            EXPECT_EQ(code, kNoTextMetrics) << attempt;
        }
    }
}

TEST(GC, ResetGoesBackToTheStockObjects) {
    DibCanvas canvas(4, 4);
    WinGC gc(canvas.dc(), nullptr);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
    SelectObject(canvas.dc(), pen);
    SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
    gc.setLineSize(Point(3, 3));
    gc.setPattern(kChecker);
    // The reset selects the stock black pen, white brush and default GUI font, and sets line size
    // 1,1 and the solid pattern. This also deselects the test's pen, so it can be deleted below.
    gc.reset();
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_EQ(gc.lineSize(), Point(1, 1));
    EXPECT_EQ(gc.pattern(), GC::Pattern::solid());
    DeleteObject(pen);
}

TEST(GC, WindowContextsTakeTheWindowsDeviceContextWhenNeeded) {
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    {
        // The window GC takes the window's context once, with the default GUI font selected, and
        // gives the same context each time after.
        WinWindowGC gc(window);
        EXPECT_EQ(lookupAs<WinGC>(&gc, WinGC::access), &gc);
        HDC dc = deviceContextOf(gc);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(WindowFromDC(dc), window);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(DEFAULT_GUI_FONT));
        EXPECT_EQ(deviceContextOf(gc), dc) << "taken once";
    }
    {
        // Without a window there is no context, so drawing does nothing and the clip bounds are
        // empty.
        WinWindowGC screen(nullptr);  // the screen desktop's: never draws
        EXPECT_EQ(deviceContextOf(screen), nullptr);
        screen.fillRect(Rect(0, 0, 10, 10));
        screen.lineTo(Point(5, 5));
        EXPECT_EQ(screen.clipBounds(), Rect());
    }
    DestroyWindow(window);
}

namespace {

// What the paint procedure saw: how many paints, the GC's background colour, the font in its
// context, and the font WM_GETFONT answers.
struct PaintSeen {
    int painted = 0;
    Colour background;
    HGDIOBJ font = nullptr;
    HFONT windowFont = nullptr;
};
PaintSeen paintSeen;

LRESULT CALLBACK paintingProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_GETFONT:
            // The answered font is the one the paint GC is expected to select.
            return reinterpret_cast<LRESULT>(paintSeen.windowFont);
        case WM_PAINT: {
            // The GC lives until the case returns, so the paint ends without DefWindowProc.
            WinPaintGC gc(window);
            ++paintSeen.painted;
            paintSeen.background = gc.background();
            paintSeen.font = GetCurrentObject(deviceContextOf(gc), OBJ_FONT);
            return 0;
        }
        default:
            return DefWindowProcA(window, message, w, l);
    }
}

}  // namespace

TEST(GC, PaintContextsPaintWithTheWindowsFontAndColour) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = paintingProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "GCTestPainting";
    RegisterClassA(&windowClass);
    // Cleared so counts from earlier runs do not carry over.
    paintSeen = PaintSeen();
    paintSeen.windowFont = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
    HWND window = CreateWindowExA(0, "GCTestPainting", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    // RDW_UPDATENOW sends WM_PAINT before returning, so the recorded values can be checked at
    // once.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_GE(paintSeen.painted, 1);
    EXPECT_EQ(paintSeen.background, Colour(frameworktest::systemColour(COLOR_WINDOW)));
    EXPECT_EQ(paintSeen.font, paintSeen.windowFont);
    EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE)) << "the paint validated the window";
    DestroyWindow(window);
    // The class is unregistered so a later run can register it again.
    UnregisterClassA("GCTestPainting", windowClass.hInstance);
}
