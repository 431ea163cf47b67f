// Multi-line labels drawn on a DIB (alignment found by the text's ink, the
// colour behind it), their sizes and lines; the filled and fixed-size
// wrappers' layouts.
#include <gtest/gtest.h>
#include <windows.h>

#include "DibCanvas.h"
#include "Failure.h"
#include "FilledMarginWrapper.h"
#include "MultiLineLabel.h"
#include "PanelTestSupport.h"
#include "Ref.h"

using namespace toolkit;
using framework::Ref;
using frameworktest::DibCanvas;
using toolkittest::FixedFontGC;
using toolkittest::Patch;
using toolkittest::Point;
using toolkittest::Rect;
using toolkittest::TestContainer;

namespace {

// The labels' background colour, counted as "not ink" alongside white so that only glyph pixels
// mark where the text sits.
constexpr std::uint32_t kBehind = 0xFFFF00;

// The first and last columns of the row band [top, bottom) holding a pixel
// that is neither white nor `behind`; (-1, -1) without ink.
Point inkColumns(const DibCanvas& canvas, int top, int bottom) {
    // The Point is used as a pair here: x keeps the leftmost ink column and y the rightmost, so
    // (-1, -1) survives only when no ink is found.
    Point ink(-1, -1);
    // Columns are walked left to right, so x is set once at the first ink column and y keeps being
    // overwritten until it holds the last one.
    for (int x = 0; x < canvas.width(); ++x)
        for (int y = top; y < bottom; ++y) {
            const std::uint32_t p = canvas.pixel(x, y);
            if (p == 0xFFFFFF || p == kBehind) continue;
            if (ink.x < 0) ink.x = x;
            ink.y = x;
        }
    return ink;
}

}  // namespace

TEST(MultiLineLabel, AlignedInItsWidthOnItsColour) {
    // The cell is 120 pixels wide (40 to 160), the width the right-aligned cases ask for through
    // their -120 alignment.
    const Rect cell(40, 4, 160, 28);
    const struct {
        const char* name;
        int alignment;
        bool throughTextLabel;
    } cases[] = {
        {"left", 0, false}, {"centred", 10, false}, {"right", -120, false},
        {"left, set through the text label", 0, true}, {"right, set through the text label", -120, true},
    };
    for (const auto& c : cases) {
        DibCanvas canvas(200, 32);
        TestContainer outer(Point(200, 32));
        Ref<MultiLineLabel> label(MultiLineLabel::create(0, c.alignment));
        label->setContainer(&outer);
        if (c.throughTextLabel) {
            label->textLabel().setText("Wide MW");
        } else {
            label->setText("Wide MW");
        }
        label->setBackgroundColour(kBehind);
        // Right-aligned labels get a one-pixel rectangle, yet the test expects bounds equal to the
        // whole cell: 40 plus the alignment's magnitude of 120 gives the right edge 160.
        label->layout(c.alignment < 0 ? Rect(cell.left, cell.top, cell.left + 1, cell.bottom) : cell, 1);
        EXPECT_EQ(label->bounds(), cell) << c.name;

        // Measured in the font the label draws with, as a window's context does.
        SelectObject(canvas.dc(), GetStockObject(DEFAULT_GUI_FONT));
        Ref<framework::WinGC> gc(new framework::WinGC(canvas.dc(), nullptr));
        // Measured with the same stock GUI font the label draws in, so the centred case can
        // predict where its ink starts.
        const int width = gc->textExtent("Wide MW", 0).x;
        const int lineHeight = gc->fontMetrics().bottom;
        label->draw(*gc);
        const Point ink = inkColumns(canvas, 0, canvas.height());
        ASSERT_GE(ink.x, 0) << c.name << ": no text drawn";
        // Each check allows 3 pixels of slack, since a glyph's ink can start a little inside its
        // advance box.
        if (c.alignment == 0) {
            EXPECT_GE(ink.x, cell.left) << c.name;
            EXPECT_LE(ink.x, cell.left + 3) << c.name;
        } else if (c.alignment < 0) {
            EXPECT_LE(ink.y, cell.right - 1) << c.name;
            EXPECT_GE(ink.y, cell.right - 4) << c.name;
        } else {
            // Centred start is the cell's left plus half the spare width; for a 50-pixel text, 40
            // + ((120 - 50) >> 1) = 75, so ink must start in 75..78.
            const int left = cell.left + ((cell.width() - width) >> 1);
            EXPECT_GE(ink.x, left) << c.name;
            EXPECT_LE(ink.x, left + 3) << c.name;
        }
        // Behind the characters: the label's colour, nowhere plain white.
        int white = 0;
        // Over the text's span and one line height from the cell's top, every pixel must be ink or
        // kBehind, which shows the background was filled under the glyphs.
        for (int x = ink.x; x <= ink.y; ++x)
            for (int y = cell.top; y < cell.top + lineHeight; ++y) white += canvas.pixel(x, y) == 0xFFFFFF;
        EXPECT_EQ(white, 0) << c.name;
        // Drawing must leave everything outside the cell white.
        EXPECT_EQ(canvas.countOtherOutside(cell.left, cell.top, cell.right, cell.bottom, 0xFFFFFF), 0) << c.name;
    }
}

TEST(MultiLineLabel, LinesStopAtTheEmptyLineOrTheStoredEnd) {
    DibCanvas canvas(200, 60);
    const struct {
        const char* name;
        const char* bytes;
        std::size_t length;
        std::vector<std::string> lines;
    } cases[] = {
        {"one line, one NUL", "abc", 4, {"abc"}},
        {"one line without a NUL", "abcdef", 3, {"abc"}},
        {"two lines and the empty line", "one\0two\0\0three", 15, {"one", "two"}},
        {"two lines, the second at the end", "one\0two", 7, {"one", "two"}},
        {"empty", "", 0, {}},
    };
    for (const auto& c : cases) {
        Ref<MultiLineLabel> label(MultiLineLabel::create(0, 0));
        // setLines takes raw bytes with an explicit length, which is how the embedded NULs reach
        // the label.
        label->textLabel().setLines(c.bytes, c.length);
        label->layout(Rect(0, 0, 200, 60), 1);
        // FixedFontGC records each drawn line in `lines`, so the test compares text rather than
        // pixels.
        Ref<FixedFontGC> gc(new FixedFontGC(canvas.dc()));
        label->draw(*gc);
        EXPECT_EQ(gc->lines, c.lines) << c.name;
    }
}

TEST(MultiLineLabel, SizesMeasuredInAWindow) {
    DibCanvas canvas(10, 10);
    // The container carries a DC and is marked on screen, so the label can measure its text
    // through it.
    TestContainer outer(Point(300, 100), canvas.dc());
    outer.onScreen = 1;
    const struct {
        int alignment;
        Point preferred;
        Rect laidOut;
    } cases[] = {
        // "0123456" is 49 pixels wide in the fixed font, 13 high.
        {0, Point(49, 13), Rect(10, 10, 59, 23)},
        {10, Point(59, 13), Rect(10, 10, 59, 23)},
        {-120, Point(169, 13), Rect(10, 10, 130, 23)},
    };
    for (const auto& c : cases) {
        Ref<MultiLineLabel> label(MultiLineLabel::create(0, c.alignment));
        label->setContainer(&outer);
        label->setText("0123456");
        EXPECT_EQ(label->preferredSize(), c.preferred) << c.alignment;
        // A longer text after the first measurement leaves preferredSize unchanged, showing the
        // size is cached.
        label->setText("0123456789");
        EXPECT_EQ(label->preferredSize(), c.preferred) << c.alignment << ": measured once";
        label->setText("0123456");
        label->layout(Rect(10, 10, 200, 90), 1);
        EXPECT_EQ(label->bounds(), c.laidOut) << c.alignment;
    }

    // With no text, layout keeps the given rectangle as it is.
    Ref<MultiLineLabel> empty(MultiLineLabel::create(0, 0));
    empty->setContainer(&outer);
    empty->layout(Rect(10, 10, 200, 90), 1);
    EXPECT_EQ(empty->bounds(), Rect(10, 10, 200, 90)) << "an empty text keeps its rectangle";
    // Setting text resizes the label at its top-left to 2 x 7 = 14 by 13, giving (10, 10, 24, 23),
    // and invalidates that rectangle in the container.
    empty->setText("ab");
    EXPECT_EQ(empty->bounds(), Rect(10, 10, 24, 23)) << "resized at its top-left";
    EXPECT_EQ(outer.invalidated.back(), Rect(10, 10, 24, 23));
    // A null text is ignored, and the previous "ab" stays.
    empty->setText(nullptr);
    EXPECT_STREQ(empty->textLabel().text(), "ab");
}

TEST(FilledMarginWrapper, MovesItsComponentOnlyOnSettledLayouts) {
    TestContainer outer;
    Ref<Patch> patch(new Patch);
    Ref<FilledMarginWrapper> wrapper(FilledMarginWrapper::create(patch.get(), Point(0, 0)));
    wrapper->setContainer(&outer);
    // With final = 1 the wrapper takes the rectangle, and its component is laid out in the
    // wrapper's own coordinates, at the origin with the same 100 x 50 size.
    wrapper->layout(Rect(10, 20, 110, 70), 1);
    EXPECT_EQ(wrapper->bounds(), Rect(10, 20, 110, 70)) << "zero margins: exactly the rectangle";
    EXPECT_EQ(patch->laidOut, Rect(0, 0, 100, 50));
    outer.invalidated.clear();
    // With final = 0, bounds and the component's layout stay unchanged, and only the new rectangle
    // is invalidated, once.
    wrapper->layout(Rect(0, 0, 50, 50), 0);
    EXPECT_EQ(wrapper->bounds(), Rect(10, 20, 110, 70)) << "flag 0 leaves the component";
    EXPECT_EQ(patch->laidOut, Rect(0, 0, 100, 50));
    ASSERT_EQ(outer.invalidated.size(), 1u);
    EXPECT_EQ(outer.invalidated[0], Rect(0, 0, 50, 50));

    Ref<FilledMarginWrapper> inset(FilledMarginWrapper::create(patch.get(), Point(3, 4)));
    inset->setContainer(&outer);
    // Margins of 3 and 4 come off every side: a 50 x 50 rectangle becomes (3, 4, 47, 46).
    inset->layout(Rect(0, 0, 50, 50), 1);
    EXPECT_EQ(inset->bounds(), Rect(3, 4, 47, 46));
    patch->layout(Rect(0, 0, 0, 0), 1);
    EXPECT_EQ(inset->preferredSize(), Point(0, 0)) << "margins are not added";

    DibCanvas canvas(50, 50);
    Ref<framework::WinGC> gc(new framework::WinGC(canvas.dc(), nullptr));
    // The clip box (5, 5, 20, 20) is the only area drawBackground fills, in 0x808080 grey; the
    // rest of the canvas stays white.
    gc->intersectClip(Rect(5, 5, 20, 20));
    EXPECT_TRUE(inset->drawBackground(*gc));
    EXPECT_EQ(canvas.countOther(5, 5, 20, 20, 0x808080), 0) << "the clip box in the default grey";
    EXPECT_EQ(canvas.countOtherOutside(5, 5, 20, 20, 0xFFFFFF), 0);

    try {
        // A null component is refused by throwing the int framework::kNoMemory.
        FilledMarginWrapper::create(nullptr, Point(0, 0));
        ADD_FAILURE() << "no throw";
    } catch (int code) {
        EXPECT_EQ(code, framework::kNoMemory);
    }
}

TEST(FixedSizeWrapper, GivesItsSizeAtItsTopLeftAndZeroAxesTheExtent) {
    TestContainer outer;
    const struct {
        Point size;
        Rect bounds;
    } cases[] = {
        {Point(0, 0), Rect(10, 10, 60, 40)},
        {Point(20, 0), Rect(10, 10, 30, 40)},
        {Point(0, 12), Rect(10, 10, 60, 22)},
        {Point(80, 90), Rect(10, 10, 90, 100)},
    };
    for (const auto& c : cases) {
        Ref<Patch> patch(new Patch);
        Ref<FixedSizeWrapper> wrapper(FixedSizeWrapper::create(patch.get(), c.size));
        wrapper->setContainer(&outer);
        wrapper->layout(Rect(10, 10, 60, 40), 1);
        EXPECT_EQ(wrapper->bounds(), c.bounds) << c.size.x << "," << c.size.y;
        EXPECT_EQ(patch->laidOut, Rect(0, 0, c.bounds.width(), c.bounds.height()));
        EXPECT_EQ(wrapper->preferredSize(), c.size);
    }
}
