// Wrappers drawn on a DIB: the grey ring, the sunken rings, the titled
// frame's and panel's lines around a caption; their layouts, preferred sizes,
// hits and factory failures.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "DibCanvas.h"
#include "Failure.h"
#include "Ref.h"
#include "WinGC.h"
#include "WinStatusBar.h"
#include "Wrapper.h"

using namespace framework;
using frameworktest::DibCanvas;
using frameworktest::systemColour;
using Rect = framework::Rectangle;

namespace {

// A context on the canvas whose font is 7 pixels a byte and 13 pixels a line.
class CanvasGC : public WinGC {
public:
    // A CanvasGC gets no second context; its text widths and line height come from the overrides
    // below, not from the device context's font.
    explicit CanvasGC(HDC dc) : WinGC(dc, nullptr) {}
    // A length of 0 or less measures up to the terminating NUL, so "Title" gives Point(35, 13)
    // whichever way it is passed.
    Point textExtent(const char* text, int length) override {
        const int n = length > 0 ? length : static_cast<int>(std::strlen(text));
        return Point(n * 7, 13);
    }
    Rect fontMetrics() override { return Rect(0, 10, 7, 13); }
};

// The surroundings of a wrapper: a context on the canvas (or none).
class CanvasContainer : public Container {
public:
    // A null dc gives a container with no graphics context, so a wrapper laid out in it cannot
    // measure text.
    explicit CanvasContainer(HDC dc) : dc_(dc) {}
    Point extent() override { return Point(200, 200); }
    Point origin() override { return Point::zero; }
    Object* window() override { return nullptr; }
    // Each call hands out a new CanvasGC, or null when the container was built without a device
    // context; the titled-frame case with `without` depends on that null.
    GC* graphicsContext() override { return dc_ ? new CanvasGC(dc_) : nullptr; }
    int isOpen() override { return 0; }
    void scroll(const Rect&, Point) override {}
    void validate(const Rect&) override {}
    int invalidate(const Rect&) override { return 1; }
    void flush() override {}

private:
    HDC dc_;
};

// Fills its bounds with its colour; remembers its last layout.
class Patch : public VisualComponent {
public:
    // `destroyed`, when given, is set by the destructor, so a test can see when the last Ref to
    // the patch is dropped.
    explicit Patch(std::uint32_t colour = 0x00FF00, bool* destroyed = nullptr) : colour_(colour), destroyed_(destroyed) {}
    ~Patch() override {
        if (destroyed_) *destroyed_ = true;
    }
    // Erases exactly the rectangle of the last layout; where that lands on the canvas depends on
    // the translation the wrapper has set on `gc`.
    void draw(GC& gc) override {
        gc.setBackground(Colour(colour_));
        gc.eraseRect(laidOut);
    }
    bool drawBackground(GC&) override { return false; }
    // The final flag is ignored; only the most recent rectangle is kept, so tests can check what a
    // wrapper passed down.
    void layout(const Rect& r, int) override { laidOut = r; }
    Point preferredSize() override { return preferred; }
    // Throws the int -1 before the base call, so a failing patch never records the container.
    void setContainer(Container* c) override {
        if (failSetContainer) throw -1;
        VisualComponent::setContainer(c);
    }

    Rect laidOut;
    Point preferred;
    bool failSetContainer = false;

private:
    std::uint32_t colour_;
    bool* destroyed_;
};

// Each draw gets its own context on the canvas, so no state from an earlier draw carries over.
void drawOn(DibCanvas& canvas, ComponentInterface& c) {
    Ref<WinGC> gc(new CanvasGC(canvas.dc()));
    c.draw(*gc);
}

// A context whose font is wider than the one the caption was measured with
// (9 pixels a byte), as a paint context with the system font is; it notes
// where each line of text goes.
class WideGC : public CanvasGC {
public:
    using CanvasGC::CanvasGC;
    // "Titled frame" measures 12 * 9 = 108 pixels here against 84 from CanvasGC.
    Point textExtent(const char* text, int length) override {
        const int n = length > 0 ? length : static_cast<int>(std::strlen(text));
        return Point(n * 9, 13);
    }
    // Records the rectangle and text before drawing them, so a test can check where each caption
    // line was placed.
    void drawTextInRect(const Rect& r, const char* text, int length) override {
        lines.push_back({r, std::string(text, static_cast<std::size_t>(length))});
        CanvasGC::drawTextInRect(r, text, length);
    }
    struct Line {
        Rect rect;
        std::string text;
    };
    std::vector<Line> lines;
};

}  // namespace

TEST(Wrappers, GreyAndSunkenRingsSurroundTheComponent) {
    DibCanvas canvas(80, 60);
    CanvasContainer outer(canvas.dc());
    Ref<Patch> patch(new Patch);

    // The patch is laid out in the wrapper's own coordinates: 40 by 30 less a one-pixel ring on
    // each side gives Rect(0, 0, 38, 28).
    Ref<GreyFrameWrapper> grey(createGreyFrameWrapper(patch.get()));
    grey->setContainer(&outer);
    grey->layout(Rect(10, 10, 50, 40), 1);
    EXPECT_EQ(patch->laidOut, Rect(0, 0, 38, 28));
    drawOn(canvas, *grey);
    // One probe on each side of the ring; right and bottom are exclusive, so the ring's right
    // column is 49 and its bottom row 39.
    for (const Point p : {Point(10, 20), Point(30, 10), Point(49, 20), Point(30, 39)})
        EXPECT_EQ(canvas.pixel(p.x, p.y), 0xA0A0A0u) << p.x << "," << p.y;
    EXPECT_EQ(canvas.countOther(11, 11, 49, 39, 0x00FF00), 0) << "the component fills its part";
    EXPECT_EQ(canvas.countOtherOutside(10, 10, 50, 40, 0xFFFFFF), 0);

    // The same patch is reused and is now given to the sunken wrapper, so the canvas is whitened
    // first to keep the grey ring from counting.
    canvas.clear(0xFFFFFF);
    Ref<SunkenBorderWrapper> sunken(createSunkenBorderWrapper(patch.get()));
    sunken->setContainer(&outer);
    sunken->layout(Rect(10, 10, 50, 40), 1);
    // Unlike the grey ring's layout, the part's bounds are in the parent's coordinates, inset 2 on
    // each side.
    EXPECT_EQ(sunken->part().bounds(), Rect(12, 12, 48, 38));
    drawOn(canvas, *sunken);
    // Two lines on each side: the inner left column 11 is the darkest shadow and the outer column
    // 10 the lighter one, while on the right the inner column 48 is light and the outer column 49
    // the highlight.
    EXPECT_EQ(canvas.pixel(11, 20), systemColour(COLOR_3DDKSHADOW));
    EXPECT_EQ(canvas.pixel(10, 20), systemColour(COLOR_BTNSHADOW));
    EXPECT_EQ(canvas.pixel(48, 20), systemColour(COLOR_3DLIGHT));
    EXPECT_EQ(canvas.pixel(49, 20), systemColour(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(canvas.countOther(12, 12, 48, 38, 0x00FF00), 0);
}

TEST(Wrappers, TitledFramesPlaceTheirPartBelowTheCaption) {
    DibCanvas canvas(120, 90);
    CanvasContainer withContext(canvas.dc()), without(nullptr);
    Ref<Patch> patch(new Patch);
    struct {
        const char* caption;
        Container* container;
        int partTop;  // offset + top-left inset 2
    } cases[] = {{"Title", &withContext, 14}, {"", &withContext, 1}, {"Title", &without, 2}};
    // A measured caption puts the part's top at 14, an empty caption at 1, and a caption with no
    // context to measure it at 2; the left, right and bottom insets are the same in all three.
    for (const auto& c : cases) {
        // A new frame for each case, so no earlier caption or layout affects the result.
        Ref<TitledFrameWrapper> frame(createTitledFrame(patch.get(), 0, 0, 0));
        frame->caption().setText(c.caption);
        frame->setContainer(c.container);
        frame->layout(Rect(0, 0, 100, 80), 1);
        EXPECT_EQ(frame->part().bounds(), Rect(6, c.partTop, 95, 75)) << c.caption;
    }

    Ref<TitledFrameWrapper> frame(createTitledFrame(patch.get(), 0, 0, 0));
    frame->caption().setText("Title");
    frame->setContainer(&withContext);
    frame->layout(Rect(0, 0, 100, 80), 1);
    // The caption starts 8 pixels in and is 5 bytes * 7 = 35 pixels wide plus 4, one 13-pixel line
    // high.
    EXPECT_EQ(frame->captionRect(), Rect(8, 0, 8 + 35 + 4, 13));
    EXPECT_EQ(frame->bounds(), Rect(0, 0, 100, 80)) << "the frame rectangle";
    drawOn(canvas, *frame);
    // Etched lines: grey outline at y0 = 4 and B - 2, white just inside and below.
    EXPECT_EQ(canvas.pixel(70, 4), 0x808080u);
    EXPECT_EQ(canvas.pixel(70, 5), 0xFFFFFFu);
    EXPECT_EQ(canvas.pixel(70, 78), 0x808080u);
    EXPECT_EQ(canvas.pixel(70, 79), 0xFFFFFFu);
    EXPECT_EQ(canvas.pixel(2, 40), 0x808080u);
    // Column 1 lies outside the etched outline but is grey, not white: the frame fills its own
    // rectangle with background before drawing its lines.
    EXPECT_EQ(canvas.pixel(1, 40), 0x808080u) << "the background around the frame";
    EXPECT_EQ(canvas.pixel(50, 40), 0x00FF00u) << "the component";

    canvas.clear(0xFFFFFF);
    Ref<TitledPanelWrapper> panel(createTitledPanel(patch.get(), 0, 0, 0));
    panel->caption().setText("Panel");
    panel->setContainer(&withContext);
    panel->layout(Rect(0, 0, 100, 80), 1);
    drawOn(canvas, *panel);
    // The panel draws its lines as 0x646464 over 0xB4B4B4 rather than grey over white, and fills
    // its background through to the corner pixel (99, 79).
    EXPECT_EQ(canvas.pixel(70, 4), 0x646464u);
    EXPECT_EQ(canvas.pixel(70, 5), 0xB4B4B4u);
    EXPECT_EQ(canvas.pixel(1, 40), 0x808080u) << "filled";
    EXPECT_EQ(canvas.pixel(99, 79), 0x808080u) << "filled to the frame's corner";
}

TEST(Wrappers, LayoutsSizesAndHits) {
    CanvasContainer outer(nullptr);
    Ref<Patch> patch(new Patch);

    Ref<SunkenBorderWrapper> sunken(createSunkenBorderWrapper(patch.get()));
    sunken->setContainer(&outer);
    sunken->layout(Rect(0, 0, 50, 50), 1);
    // A layout with final 0 must still move the border, and the patch's own rectangle becomes 90 -
    // 2 * 2 = 86 square.
    sunken->layout(Rect(0, 0, 90, 90), 0);
    EXPECT_EQ(sunken->bounds(), Rect(0, 0, 90, 90)) << "a final-0 layout moves the border";
    EXPECT_EQ(patch->laidOut, Rect(0, 0, 86, 86));
    // At width 3, insets of 2 would give left 2 and right 1; the part comes out as 1 to 2, with
    // the ends swapped so that left stays below right.
    sunken->layout(Rect(0, 0, 3, 50), 1);
    EXPECT_EQ(sunken->part().bounds(), Rect(1, 2, 2, 48)) << "reversed insets are re-ordered";

    // The 4 pixels of border are added only to a dimension the component asks for; a dimension of
    // 0 stays 0.
    struct {
        Point preferred, expected;
    } sizes[] = {{Point(0, 0), Point(0, 0)}, {Point(30, 0), Point(34, 0)}, {Point(0, 20), Point(0, 24)},
                 {Point(30, 20), Point(34, 24)}};
    for (const auto& s : sizes) {
        patch->preferred = s.preferred;
        EXPECT_EQ(sunken->preferredSize(), s.expected) << s.preferred.x << "," << s.preferred.y;
    }

    // Laid out again at 50 square after the 3-pixel-wide layout, so the hit tests see a border
    // with room inside it.
    sunken->layout(Rect(0, 0, 50, 50), 1);
    // A point on the border answers the wrapper, a point inside answers the component, and a point
    // outside answers null.
    EXPECT_EQ(sunken->hitTest(Point(1, 1)), sunken.get()) << "the border";
    EXPECT_EQ(sunken->hitTest(Point(10, 10)), patch.get());
    EXPECT_EQ(sunken->hitTest(Point(60, 10)), nullptr);

    Ref<MarginWrapper> margin(createMarginWrapper(patch.get(), 5, 5));
    margin->setContainer(&outer);
    // Even with final 0 the margin is taken off, so the wrapper's bounds shrink by 5 on each side.
    margin->layout(Rect(0, 0, 50, 50), 0);
    EXPECT_EQ(margin->bounds(), Rect(5, 5, 45, 45)) << "margins apply for final 0 too";
    EXPECT_EQ(margin->hitTest(Point(2, 2)), nullptr) << "the margin";
    EXPECT_EQ(margin->hitTest(Point(10, 10)), patch.get());
    // The wrapper answers Wrapper::access with itself.
    EXPECT_EQ(margin->lookup(Wrapper::access), margin.get());
    // The patch still prefers (30, 20) from the last case of the loop above, and the margin
    // wrapper reports exactly that.
    EXPECT_EQ(margin->preferredSize(), patch->preferred) << "the margin is not added";
}

TEST(Wrappers, FactoryFailures) {
    try {
        // A null component makes the factory throw the int kNoMemory instead of returning a
        // wrapper.
        createSunkenBorderWrapper(nullptr);
        ADD_FAILURE() << "no throw";
    } catch (int code) {
        EXPECT_EQ(code, kNoMemory);
    }
    bool destroyed = false;
    {
        // The inner block bounds the test's own Ref, so the destruction flag can be checked both
        // while it is held and after it is released.
        Ref<Patch> patch(new Patch(0x00FF00, &destroyed));
        patch->failSetContainer = true;
        try {
            // The patch's setContainer throws -1, and the factory reports this as kCleanedUp.
            createTitledFrame(patch.get(), 0, 1, 1);
            ADD_FAILURE() << "no throw";
        } catch (int code) {
            EXPECT_EQ(code, kCleanedUp);
        }
        EXPECT_FALSE(destroyed);
    }
    // Once the block's Ref is gone the patch is destroyed, which shows the failed factory kept no
    // reference of its own.
    EXPECT_TRUE(destroyed) << "nothing else holds the component";
}

TEST(Wrappers, BarFramesPutTheirBarsAboveAndBelow) {
    DibCanvas canvas(100, 80);
    CanvasContainer outer(canvas.dc());
    Ref<Patch> patch(new Patch);
    // The tool bar comes from the maker that the toolkit registers: here a
    // grey patch 14 pixels high.
    const ToolBarMaker previous = setToolBarMaker([]() -> ComponentInterface* {
        // Each call makes a new grey patch that prefers a height of 14, so every bar frame built
        // while this maker is set gets its own tool bar.
        auto* bar = new Patch(0x808080);
        bar->preferred = Point(0, 14);
        return bar;
    });
    // The two flags ask for a tool bar on top and a status bar below.
    Ref<ToolBarFrameWrapper> frame(createBarFrameWrapper(patch.get(), 1, 1));
    frame->setContainer(&outer);
    frame->layout(Rect(0, 0, 100, 80), 1);
    const int toolHeight = frame->topBar().preferredSize().y;
    // The status bar's native control needs a window: drawn on a canvas, the
    // bar is 0 high and its frame gives it no room.
    const int statusHeight = frame->bottomBar().preferredSize().y;
    ASSERT_GT(toolHeight, 1);
    ASSERT_EQ(statusHeight, 0);
    // The tool bar takes its preferred height from the top, the status bar takes 0 rows at the
    // bottom, and the part fills the height between them.
    EXPECT_EQ(frame->topBar().bounds(), Rect(0, 0, 100, toolHeight));
    EXPECT_EQ(frame->bottomBar().bounds(), Rect(0, 80 - statusHeight, 100, 80));
    EXPECT_EQ(frame->part().bounds(), Rect(0, toolHeight, 100, 80 - statusHeight));

    drawOn(canvas, *frame);
    // Checked only after the layout checks: the ASSERT above requires just a height greater than
    // 1.
    EXPECT_EQ(toolHeight, 14);
    EXPECT_EQ(canvas.pixel(50, 0), 0x808080u) << "the tool bar";
    EXPECT_EQ(canvas.pixel(50, 13), 0x808080u);
    EXPECT_EQ(canvas.pixel(50, toolHeight + 1), 0x00FF00u) << "the component between";
    EXPECT_EQ(canvas.pixel(50, 79), 0x00FF00u) << "down to the bottom";

    EXPECT_EQ(frame->hitTest(Point(50, toolHeight + 1)), patch.get());
    // A point on the tool bar answers the bar's component, not the frame.
    EXPECT_EQ(frame->hitTest(Point(50, 1)), frame->topBar().component());
    // The component finds the status bar by looking up through its container.
    auto* bar = dynamic_cast<toolkit::WinStatusBar*>(frame->bottomBar().component());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(patch->container()->lookup(toolkit::StatusBar::self), static_cast<toolkit::StatusBar*>(bar));

    // With neither flag set the part gets the whole rectangle.
    Ref<ToolBarFrameWrapper> bare(createBarFrameWrapper(patch.get(), 0, 0));
    bare->setContainer(&outer);
    bare->layout(Rect(0, 0, 100, 80), 1);
    EXPECT_EQ(bare->part().bounds(), Rect(0, 0, 100, 80)) << "no bars: the whole inner rectangle";
    // A null component still yields a frame, and the frame still gets its tool bar.
    Ref<ToolBarFrameWrapper> empty(createBarFrameWrapper(nullptr, 1, 0));
    EXPECT_EQ(empty->component(), nullptr);
    EXPECT_NE(empty->topBar().component(), nullptr);

    // With no maker, no tool bar is made; the earlier maker is put back afterwards so that later
    // tests see it unchanged.
    setToolBarMaker(nullptr);
    Ref<ToolBarFrameWrapper> noMaker(createBarFrameWrapper(patch.get(), 1, 0));
    EXPECT_EQ(noMaker->topBar().component(), nullptr) << "no tool bar without a maker";
    setToolBarMaker(previous);
}

TEST(Wrappers, AToolBarOfANewHeightMovesTheBarsAtOnce) {
    // A container that answers the tool bar key itself.
    class Outer : public CanvasContainer {
    public:
        Outer() : CanvasContainer(nullptr) {}
        // Answers the tool bar key with itself, so the test can tell whether a lookup reached the
        // outer container before the frame.
        void* lookup(const Key& key) override { return key == ToolBarFrameWrapper::toolBar ? this : nullptr; }
    } outer;
    Ref<Patch> main(new Patch), tools(new Patch);
    tools->preferred = Point(0, 10);
    Ref<ToolBarFrameWrapper> frame(createBarFrameWrapper(main.get(), 0, 0));
    // With 1 the bar goes above the component: main gets 80 - 10 = 70 rows below it.
    frame->setBar(tools.get(), 1);
    frame->setContainer(&outer);
    frame->layout(Rect(0, 0, 100, 80), 1);
    EXPECT_EQ(main->laidOut, Rect(0, 0, 100, 70));
    // A lookup from the bar's container reaches the outer container's answer first, not the
    // frame's.
    EXPECT_EQ(tools->container()->lookup(ToolBarFrameWrapper::toolBar), &outer) << "outside first";

    tools->preferred = Point(0, 20);
    // Passing the aspect after the preferred height changes makes the frame lay out its bars again
    // at once, with no new layout call: the bar becomes 20 high and main 60.
    tools->container()->passAspect(ToolBarFrameWrapper::toolBar);
    EXPECT_EQ(frame->topBar().bounds(), Rect(0, 0, 100, 20));
    EXPECT_EQ(main->laidOut, Rect(0, 0, 100, 60)) << "the component follows below the bar";
}

TEST(Wrappers, ATitledFrameInItsParentsCoordinatesKeepsToItsRectangle) {
    DibCanvas canvas(200, 140);
    CanvasContainer outer(canvas.dc());
    Ref<Patch> patch(new Patch);
    Ref<TitledFrameWrapper> frame(createTitledFrame(patch.get(), 0, 0, 0));
    frame->caption().setText("Title");
    // A yellow background makes the frame's own fill visible in the corner pixel.
    frame->setBackgroundColor(Colour(0xFFFF00));
    frame->setContainer(&outer);
    // A cell away from the origin checks that the frame works in its parent's coordinates.
    const Rect cell(40, 30, 140, 110);
    frame->layout(cell, 1);
    EXPECT_EQ(frame->bounds(), cell);
    EXPECT_EQ(frame->hitTest(Point(cell.left + 1, cell.top + 1)), frame.get()) << "the frame's edge";
    EXPECT_EQ(frame->hitTest(Point(cell.right + 2, cell.bottom + 2)), nullptr) << "beyond the frame";
    drawOn(canvas, *frame);
    // Nothing is drawn outside the cell.
    EXPECT_EQ(canvas.countOtherOutside(cell.left, cell.top, cell.right, cell.bottom, 0xFFFFFF), 0);
    EXPECT_EQ(canvas.pixel(cell.left, cell.bottom - 1), 0xFFFF00u) << "its own background in its corner";
    // The etched lines sit 4 below the cell's top and 2 above its bottom, the same offsets as for
    // a frame at the origin.
    EXPECT_EQ(canvas.pixel(cell.left + 70, cell.top + 4), 0x808080u);
    EXPECT_EQ(canvas.pixel(cell.left + 70, cell.bottom - 2), 0x808080u);

    canvas.clear(0xFFFFFF);
    // A panel with no caption set, laid out in the same cell.
    Ref<TitledPanelWrapper> panel(createTitledPanel(patch.get(), 0, 0, 0));
    panel->setContainer(&outer);
    panel->layout(cell, 1);
    drawOn(canvas, *panel);
    EXPECT_EQ(canvas.countOtherOutside(cell.left, cell.top, cell.right, cell.bottom, 0xFFFFFF), 0);
    EXPECT_EQ(canvas.pixel(cell.right - 1, cell.top + 40), 0xB4B4B4u) << "the light line at the right";
}

TEST(Wrappers, ACaptionWiderInThePaintContextStartsAtItsLeftAndStaysWhole) {
    DibCanvas canvas(200, 100);
    CanvasContainer outer(canvas.dc());  // measures 7 pixels a byte
    Ref<Patch> patch(new Patch);
    Ref<TitledFrameWrapper> frame(createTitledFrame(patch.get(), 0, 0, 0));
    frame->caption().setText("Titled frame");
    frame->setContainer(&outer);
    frame->layout(Rect(0, 0, 180, 90), 1);
    const Rect caption = frame->captionRect();
    // Measured through the container's CanvasGC: 12 bytes * 7 + 4 = 88.
    ASSERT_EQ(caption.width(), 12 * 7 + 4);

    // Drawn with 9-pixel bytes, so the text needs 108 pixels, wider than the 88-pixel caption it
    // was laid out for.
    Ref<WideGC> gc(new WideGC(canvas.dc()));
    frame->draw(*gc);
    ASSERT_EQ(gc->lines.size(), 1u);
    EXPECT_EQ(gc->lines[0].text, "Titled frame");
    EXPECT_GE(gc->lines[0].rect.left, caption.left) << "the first characters are inside the caption";
    EXPECT_GE(gc->lines[0].rect.width(), 12 * 9) << "room for the whole text";
    // 180 - 3 = 177 is as far right as the text may reach.
    EXPECT_LE(gc->lines[0].rect.right, 180 - 3) << "short of the frame's right line";
}

// Intermediate layouts (final 0), which a window sends for every size it is
// given after its first, move every bordered wrapper and its component: a
// border left at the old size is covered by its component or cut off.
TEST(Wrappers, IntermediateLayoutsMoveTheBorderAndTheComponent) {
    struct Case {
        const char* kind;
        std::function<MarginWrapper*(ComponentInterface*)> make;
        Point probe;  // a pixel of the border at the new size
        std::uint32_t colour;
        Rect part;  // the component's part at the new size
    };
    // Each wrapper is shrunk from 70 to 40 rows. The grey frame's part is inset by 1 and the
    // sunken border's by 2. The 20-row bar takes rows 30 to 50 under a part of 10 to 30. The
    // titled frame with caption "T" puts its part's top at 24, and its bottom line falls at row
    // 48.
    const Case cases[] = {
        {"grey frame", [](ComponentInterface* c) { return createGreyFrameWrapper(c); }, Point(30, 49), 0xA0A0A0,
         Rect(11, 11, 69, 49)},
        {"sunken border", [](ComponentInterface* c) { return createSunkenBorderWrapper(c); }, Point(30, 49),
         systemColour(COLOR_BTNHIGHLIGHT), Rect(12, 12, 68, 48)},
        {"bottom bar",
         [](ComponentInterface* c) {
             ToolBarFrameWrapper* w = createBarFrameWrapper(c, 0, 0);
             auto* bar = new Patch(0xF5F5F5);
             bar->preferred = Point(0, 20);
             w->setBar(bar, 0);
             return w;
         },
         Point(30, 48), 0xF5F5F5, Rect(10, 10, 70, 30)},
        {"titled frame", [](ComponentInterface* c) { return createTitledFrame(c, 0, 0, 0); }, Point(30, 48),
         0x808080, Rect(16, 24, 65, 45)},
    };
    // A new canvas, container and patch for each case, so nothing drawn by one case is seen by the
    // next.
    for (const Case& c : cases) {
        DibCanvas canvas(100, 100);
        CanvasContainer outer(canvas.dc());
        Ref<Patch> patch(new Patch);
        Ref<MarginWrapper> wrapper(c.make(patch.get()));
        // Only the titled frame gets a caption; the dynamic_cast is null for the others.
        if (auto* titled = dynamic_cast<TitledFrameWrapper*>(wrapper.get())) titled->caption().setText("T");
        wrapper->setContainer(&outer);
        // A final layout at the taller size first, then the intermediate one at the shorter size,
        // so a border left at the old height would show below row 50.
        wrapper->layout(Rect(10, 10, 70, 80), 1);
        wrapper->layout(Rect(10, 10, 70, 50), 0);
        EXPECT_EQ(wrapper->part().bounds(), c.part) << c.kind;
        drawOn(canvas, *wrapper);
        EXPECT_EQ(canvas.pixel(c.probe.x, c.probe.y), c.colour) << c.kind;
        // Rows 50 to 99 must stay white: nothing is drawn at the old height.
        EXPECT_EQ(canvas.countOther(0, 50, 100, 100, 0xFFFFFF), 0) << c.kind << ": nothing below the new size";
    }
}

namespace {

// Counts the saves still open on the shared stack; measuring text can be
// made to fail as a font that runs out of memory does.
class BalanceGC : public CanvasGC {
public:
    using CanvasGC::CanvasGC;
    // The count goes up before the base save, so it stays balanced with restore even if the base
    // call throws.
    void save() override {
        ++open;
        CanvasGC::save();
    }
    void restore() override {
        --open;
        CanvasGC::restore();
    }
    // When asked to, throws before measuring anything, as a titled frame's caption measurement
    // would during drawing.
    Point textExtent(const char* text, int length) override {
        if (failMeasuring) throw std::bad_alloc();
        return CanvasGC::textExtent(text, length);
    }
    int open = 0;
    bool failMeasuring = false;
};

// Runs out of memory while drawing.
class StarvedPatch : public Patch {
public:
    // Translates and then throws, leaving a translation that only the wrapper's restore can undo.
    void draw(GC& gc) override {
        gc.translate(Point(5, 5));
        throw std::bad_alloc();
    }
};

}  // namespace

// Whatever a drawing throws, the frames and parts restore what they saved,
// so the next restore applies the state its own save pushed.
TEST(Wrappers, DrawingThatThrowsAnythingLeavesTheSaveStackBalanced) {
    DibCanvas canvas(120, 90);
    CanvasContainer outer(canvas.dc());
    Ref<StarvedPatch> starved(new StarvedPatch);
    Ref<Patch> patch(new Patch);

    Ref<GreyFrameWrapper> grey(createGreyFrameWrapper(starved.get()));
    grey->setContainer(&outer);
    grey->layout(Rect(10, 10, 50, 40), 1);
    Ref<TitledFrameWrapper> frame(createTitledFrame(patch.get(), 0, 0, 0));
    frame->caption().setText("Title");
    frame->setContainer(&outer);
    frame->layout(Rect(0, 0, 100, 80), 1);
    Ref<TitledPanelWrapper> panel(createTitledPanel(patch.get(), 0, 0, 0));
    panel->caption().setText("Panel");
    panel->setContainer(&outer);
    panel->layout(Rect(0, 0, 100, 80), 1);

    const struct {
        const char* name;
        ComponentInterface* wrapper;
        bool failMeasuring;
    } cases[] = {{"a part whose component throws", grey.get(), false},
                 {"a titled frame's caption", frame.get(), true},
                 {"a titled panel's caption", panel.get(), true}};
    for (const auto& c : cases) {
        Ref<BalanceGC> gc(new BalanceGC(canvas.dc()));
        // Line size 3 is saved and then changed to 1, so after the caller's restore the line size
        // shows whether the saved state came back.
        gc->setLineSize(Point(3, 3));
        gc->save();  // the caller's own save, to be undone by its own restore
        gc->setLineSize(Point(1, 1));
        // The two titled cases fail while measuring the caption; the grey case fails inside its
        // component's draw.
        gc->failMeasuring = c.failMeasuring;
        try {
            c.wrapper->draw(*gc);
        } catch (const std::bad_alloc&) {
            // the caller's guard answers it; the stack must be as it was
        }
        // After the throw, exactly one save should still be open: the caller's own.
        EXPECT_EQ(gc->open, 1) << c.name;
        gc->restore();
        EXPECT_EQ(gc->lineSize(), Point(3, 3)) << c.name << ": the caller's restore brings back its own state";
        // A viewport origin of 0 shows that the StarvedPatch translation of (5, 5) was undone.
        POINT origin{};
        GetViewportOrgEx(canvas.dc(), &origin);
        EXPECT_EQ(origin.x, 0) << c.name;
    }
}
