// Panels: cell geometry, divider clamping and hits, a divider dragged through
// the scripted input of a test desktop, the feedback bar, and backgrounds in
// own, inherited and default colours drawn on a DIB.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "DibCanvas.h"
#include "EdgeLayout.h"
#include "Failure.h"
#include "FilledMarginWrapper.h"
#include "LayoutPanel.h"
#include "PanelTestSupport.h"
#include "Ref.h"
#include "ButtonWatchdog.h"
#include "ScriptedInput.h"

using namespace toolkit;
using framework::Ref;
using frameworktest::DibCanvas;
using frameworktest::ButtonWatchdog;
using frameworktest::ScriptedInputState;
using toolkittest::Patch;
using toolkittest::Point;
using toolkittest::Rect;
using toolkittest::TestContainer;

namespace {

// A row (or column) of `n` cells holding patches with minimum extent 4, in a
// container of 300 x 100.
struct Row {
    // The panel is new'd and held by a Ref. The patches are kept only as raw pointers for
    // inspection, with no Ref in Row. Every cell gets minimum extent 4, which the clamping
    // expectations below build on.
    explicit Row(int n, int horizontal = 1, Point size = Point(300, 100)) : outer(size) {
        panel = new LayoutPanel;
        panel->setContainer(&outer);
        panel->setCellCount(n, horizontal);
        for (int i = 0; i < n; ++i) {
            Patch* p = new Patch;
            patches.push_back(p);
            panel->setCell(i, p, 4);
        }
    }
    TestContainer outer;
    Ref<LayoutPanel> panel;
    std::vector<Patch*> patches;
};

}  // namespace

TEST(LayoutPanel, CellCountsAndAxes) {
    Row one(1, 1);
    EXPECT_EQ(one.panel->cellCount(), 1);
    // A horizontal panel runs along x, so its axis is (1, 0); with horizontal = 0 it is (0, 1).
    EXPECT_EQ(one.panel->axis(), Point(1, 0));
    // A one-cell panel has no divider 0, so the set is ignored and the position reads 0.
    one.panel->setDividerPosition(0, 50);
    EXPECT_EQ(one.panel->dividerPosition(0), 0) << "a one-cell panel has no divider";
    one.panel->layout(Rect(0, 0, 300, 100), 1);
    EXPECT_EQ(one.patches[0]->laidOut, Rect(0, 0, 300, 100));

    Row column(2, 0);
    EXPECT_EQ(column.panel->axis(), Point(0, 1));
    EXPECT_EQ(column.panel->dividerPosition(0), 0) << "a new divider is inactive";
    column.panel->layout(Rect(0, 0, 300, 100), 1);
    EXPECT_EQ(column.patches[0]->laidOut, Rect(0, 0, 300, 100)) << "inactive dividers: every cell spans all";
    EXPECT_EQ(column.patches[1]->laidOut, Rect(0, 0, 300, 100));
    // Setting a divider re-lays out the cells straight away, leaving 2 pixels on each side: cell 0
    // ends at 38 and cell 1 starts at 42.
    column.panel->setDividerPosition(0, 40);
    EXPECT_EQ(column.patches[0]->laidOut, Rect(0, 0, 300, 38));
    EXPECT_EQ(column.patches[1]->laidOut, Rect(0, 42, 300, 100));
    EXPECT_EQ(column.patches[1]->lastFinal, 0) << "a moved divider lays out as an intermediate step";

    // Counts of 0 and -3 both throw kNoMemory, and the earlier count of 2 is kept.
    for (int n : {0, -3}) {
        try {
            column.panel->setCellCount(n, 0);
            ADD_FAILURE() << n << " cells";
        } catch (int code) {
            EXPECT_EQ(code, framework::kNoMemory);
        }
    }
    EXPECT_EQ(column.panel->cellCount(), 2) << "a refused count changes nothing";
}

TEST(LayoutPanel, CellEdgesFollowTheActiveDividers) {
    Row row(3);
    const Rect area(0, 0, 300, 100);
    row.panel->setDividerPosition(0, 100);
    row.panel->setDividerPosition(1, 200);
    const struct {
        int cell, start, end;
    } active[] = {{0, 0, 98}, {1, 102, 198}, {2, 202, 300}};
    for (const auto& c : active) {
        EXPECT_EQ(row.panel->cellStart(c.cell, area), c.start) << c.cell;
        EXPECT_EQ(row.panel->cellEnd(c.cell, area), c.end) << c.cell;
    }
    // A negative position hides the divider. Cell 0's end then falls through to the next active
    // divider (200 - 2 = 198), and cell 1's start falls back to the area's start, so the two
    // overlap.
    row.panel->setDividerPosition(0, -100);
    EXPECT_EQ(row.panel->dividerPosition(0), -100) << "stored unclamped";
    const struct {
        int cell, start, end;
    } hidden[] = {{0, 0, 198}, {1, 0, 198}, {2, 202, 300}};
    for (const auto& c : hidden) {
        EXPECT_EQ(row.panel->cellStart(c.cell, area), c.start) << c.cell;
        EXPECT_EQ(row.panel->cellEnd(c.cell, area), c.end) << c.cell;
    }
    EXPECT_EQ(row.patches[1]->laidOut, Rect(0, 0, 198, 100)) << "cells with only an inactive divider overlap";
    row.panel->setDividerPosition(0, 100);
    EXPECT_EQ(row.panel->dividerPosition(0), 100) << "shown again";
    EXPECT_EQ(row.patches[0]->laidOut, Rect(0, 0, 98, 100));

    // With no active divider, the edges come from the passed rectangle itself, here shifted to
    // 50..350.
    const Rect shifted(50, 0, 350, 100);
    Row fresh(2);
    EXPECT_EQ(fresh.panel->cellStart(0, shifted), 50) << "no active divider: the rectangle's own start";
    EXPECT_EQ(fresh.panel->cellEnd(1, shifted), 350);
}

TEST(LayoutPanel, DividersAreClampedBetweenTheirCells) {
    Row row(3);
    row.panel->setDividerPosition(1, 200);
    const struct {
        const char* name;
        int divider, value;
        Rect area;
        int expected;
    } cases[] = {
        {"minimum + 2 past the start", 0, 1, Rect(0, 0, 300, 100), 6},
        {"minimum + 2 before the next divider's cell end", 0, 250, Rect(0, 0, 300, 100), 192},
        {"minimum + 2 before the far edge", 1, 299, Rect(0, 0, 300, 100), 294},
        {"low 6 above high 4: the upper bound wins", 1, 5, Rect(0, 0, 10, 100), 4},
        {"inside the bounds, unchanged", 0, 120, Rect(0, 0, 300, 100), 120},
    };
    for (const auto& c : cases)
        EXPECT_EQ(row.panel->clampDivider(c.divider, c.value, c.area), c.expected) << c.name;

    // With both cells cleared and a 5-wide area, an input of 1 is expected to come back as 3.
    Row tight(2);
    tight.panel->clearCell(0);
    tight.panel->clearCell(1);
    EXPECT_EQ(tight.panel->clampDivider(0, 1, Rect(0, 0, 5, 100)), 3) << "never below 3";

    // A narrower layout clamps from the last divider down.
    row.panel->setDividerPosition(0, 100);
    // At width 150, divider 1 clamps to 150 - 6 = 144 first. Divider 0's upper bound then becomes
    // 142 - 6 = 136, so 100 stays. Cell 2 runs from 146 to 150.
    row.panel->layout(Rect(0, 0, 150, 100), 1);
    EXPECT_EQ(row.panel->dividerPosition(1), 144);
    EXPECT_EQ(row.panel->dividerPosition(0), 100);
    EXPECT_EQ(row.patches[2]->laidOut, Rect(146, 0, 150, 100));
}

TEST(LayoutPanel, DividerHitsAndIndexesOutOfRange) {
    Row row(2);
    row.panel->setDividerPosition(0, 100);
    const struct {
        Point p;
        int expected;
    } hits[] = {{{98, 50}, 0}, {{101, 50}, 0}, {{102, 50}, -1}, {{97, 50}, -1}, {{400, 50}, -1}, {{100, 100}, -1}};
    for (const auto& h : hits) EXPECT_EQ(row.panel->dividerAt(h.p), h.expected) << h.p.x << "," << h.p.y;
    row.panel->setDividerPosition(0, -100);
    EXPECT_EQ(row.panel->dividerAt(Point(100, 50)), -1) << "an inactive divider is not hit";

    Patch* stray = new Patch;
    // The Ref owns the stray patch, since neither out-of-range setCell below adopts it.
    Ref<Patch> held(stray);
    row.panel->setCell(2, stray, 4);
    row.panel->setCell(-1, stray, 4);
    EXPECT_EQ(row.panel->childCount(), 2) << "no cell outside the slots";
    EXPECT_EQ(row.panel->dividerPosition(1), 0);
    EXPECT_EQ(row.panel->dividerPosition(-1), 0);
    // Every out-of-range index is ignored or answered with 0, nullptr or the value passed in, and
    // the child count stays 2.
    row.panel->setDividerPosition(1, 50);
    row.panel->clearCell(5);
    EXPECT_EQ(row.panel->cellComponent(5), nullptr);
    EXPECT_EQ(row.panel->clampDivider(3, 50, Rect(0, 0, 300, 100)), 50);
    EXPECT_EQ(row.panel->cellStart(7, Rect(0, 0, 300, 100)), 0);
    EXPECT_EQ(row.panel->childCount(), 2);

    try {
        // The null cell throws kNoMemory, but only after the old component has been removed, so
        // slot 0 is empty and one child remains.
        row.panel->setCell(0, nullptr, 4);
        ADD_FAILURE() << "a null cell";
    } catch (int code) {
        EXPECT_EQ(code, framework::kNoMemory);
    }
    EXPECT_EQ(row.panel->cellComponent(0), nullptr);
    EXPECT_EQ(row.panel->childCount(), 1) << "the old component left with the cell";
}

TEST(LayoutPanel, DividerCursorAndFeedbackBar) {
    Row row(2);
    row.outer.originPoint = Point(20, 30);
    row.panel->layout(Rect(0, 0, 300, 100), 1);
    auto* controller = dynamic_cast<LayoutPanelController*>(row.panel->controller());
    ASSERT_NE(controller, nullptr) << "made at the first layout";
    EXPECT_EQ(row.panel->lookup(framework::VisualComponent::waitingController), controller);
    // The bar is 4 pixels thick, centred on the divider in the container's coordinates: 100 + 20
    // gives x 118..122, and it spans the full height, 30..130.
    EXPECT_EQ(controller->feedbackRect(100), Rect(118, 30, 122, 130));

    // Over an active divider the divider cursor, elsewhere none.
    row.panel->setDividerPosition(0, 100);
    Ref<framework::Cursor> cursor(new framework::Cursor(nullptr));
    controller->setCursor(cursor.get());
    controller->mouseMove(Point(101, 50));
    EXPECT_EQ(controller->event()->cursor(), cursor.get());
    controller->mouseMove(Point(150, 50));
    EXPECT_EQ(controller->event()->cursor(), nullptr);

    Row column(2, 0);
    column.outer.originPoint = Point(20, 30);
    column.panel->layout(Rect(0, 0, 300, 100), 1);
    auto* down = dynamic_cast<LayoutPanelController*>(column.panel->controller());
    ASSERT_NE(down, nullptr);
    // In a column the bar lies across: 50 + 30 gives y 78..82, and x runs 20..320.
    EXPECT_EQ(down->feedbackRect(50), Rect(20, 78, 320, 82));
}

TEST(LayoutPanel, ADraggedDividerEndsAtTheClampedPosition) {
    frameworktest::TestDesktop* desktop = frameworktest::installTestDesktop();
    ScriptedInputState& input = *desktop->scripted();
    Row row(2);
    row.outer.originPoint = Point(10, 10);
    row.panel->layout(Rect(0, 0, 300, 100), 1);
    row.panel->setDividerPosition(0, 100);

    // Pressed 1 pixel right of the divider; the pointer goes right, past the
    // far edge, and the button is released there.
    input.pointer = Point(111, 60);
    input.press(VK_LBUTTON);
    // The script moves the pointer as the drag loop reads input, and releases the button after 60
    // readings, which ends the loop inside mouseDown.
    input.script = [](ScriptedInputState& s, int reading) {
        if (reading > 10) s.pointer = Point(200, 60);
        if (reading > 30) s.pointer = Point(500, 60);
        if (reading > 60) s.releaseKey(VK_LBUTTON);
    };
    {
        // The watchdog is scoped to the blocking mouseDown call only.
        ButtonWatchdog watchdog(input);
        row.panel->controller()->mouseDown(Point(101, 50));
    }
    input.script = nullptr;
    // The final pointer, at local x 490, is clamped to 300 - 4 - 2 = 294, and the second cell then
    // starts at 296.
    EXPECT_EQ(row.panel->dividerPosition(0), 294) << "minimum extent + 2 short of the far edge";
    EXPECT_EQ(row.patches[1]->laidOut, Rect(296, 0, 300, 100));

    // A press away from the divider does nothing.
    input.press(VK_LBUTTON);
    row.panel->controller()->mouseDown(Point(20, 50));
    input.releaseKey(VK_LBUTTON);
    EXPECT_EQ(row.panel->dividerPosition(0), 294);
    // Removes the test desktop so that later tests do not read scripted input.
    framework::Desktop::install(nullptr);
}

namespace {

constexpr char kProbeText[] = "LayoutPanelTest::probe";
// The key that AnsweringPanel answers itself, so a child's lookup shows which panel it reached.
const framework::Key probe(kProbeText);

// A panel that answers its children's questions itself and notes what it is
// asked to repaint.
class AnsweringPanel : public GroupPanel {
public:
    void* lookupDelegate(const framework::Key& key) override {
        // Answers the probe with this panel and passes every other key to GroupPanel.
        return key == probe ? static_cast<void*>(this) : GroupPanel::lookupDelegate(key);
    }
    void invalidate(const Rect& rect) override {
        // Records the rectangle before forwarding it, so the test can see the repaint went through
        // this panel.
        repainted.push_back(rect);
        GroupPanel::invalidate(rect);
    }
    std::vector<Rect> repainted;
};

// Notes what its container answers while it is laid out.
class AskingPatch : public Patch {
public:
    void layout(const Rect& r, int final) override {
        // Captured during layout, which shows whether the child already had the panel as its
        // container at that moment.
        answerAtLayout = container() ? container()->lookup(probe) : nullptr;
        Patch::layout(r, final);
    }
    void* answerAtLayout = nullptr;
};

}  // namespace

// A child added to a panel on screen is already the panel's child when it is
// laid out: it asks the panel, and the panel repaints it through its own
// invalidate.
TEST(GroupPanel, AChildAddedOnScreenIsLaidOutInsideThePanel) {
    TestContainer outer(Point(60, 40));
    outer.onScreen = 1;
    Ref<AnsweringPanel> panel(new AnsweringPanel);
    panel->setContainer(&outer);
    panel->layout(Rect(0, 0, 60, 40), 1);
    Ref<AskingPatch> child(new AskingPatch);
    Ref<EdgeLayout> place(new EdgeLayout(5, 15, 5, 0));
    panel->addChild(child.get(), place.get());
    // addChild on a panel that is on screen lays the child out once and repaints exactly its
    // laid-out rectangle.
    EXPECT_EQ(child->layouts, 1);
    EXPECT_EQ(child->answerAtLayout, static_cast<void*>(panel.get()));
    ASSERT_EQ(panel->repainted.size(), 1u);
    EXPECT_EQ(panel->repainted[0], child->laidOut);
    EXPECT_EQ(outer.invalidated.back(), child->laidOut) << "passed on to the container";
}

// Backgrounds: the panel's colour outside its children, the filled wrapper's
// grey inside it where its component draws nothing.
TEST(LayoutPanel, BackgroundsInOwnInheritedAndDefaultColours) {
    const struct {
        const char* name;
        bool own, parentColour;
        std::uint32_t expected;
    } cases[] = {
        {"own", true, true, 0x336699},
        {"inherited", false, true, 0xCC8844},
        {"default", false, false, 0x808080},
    };
    for (const auto& c : cases) {
        DibCanvas canvas(60, 40);
        TestContainer outer(Point(60, 40));
        Ref<GroupPanel> parent(new GroupPanel);
        if (c.parentColour) parent->setBackgroundColour(0xCC8844);
        Ref<GroupPanel> panel(new GroupPanel);
        panel->setParentPanel(parent.get());
        if (c.own) panel->setBackgroundColour(0x336699);
        panel->setContainer(&outer);
        Ref<Patch> left(new Patch), right(new Patch);
        Ref<EdgeLayout> top(new EdgeLayout(5, 15, 5, 0));
        Ref<EdgeLayout> bottom(new EdgeLayout(20, 35, 5, 0));
        // From the expected rectangles, the plain patch sits at (5, 5, 55, 15) and the wrapped one
        // at (5, 20, 55, 35).
        panel->addChild(left.get(), top.get());
        panel->addChild(FilledMarginWrapper::create(right.get(), Point(0, 0)), bottom.get());
        panel->layout(Rect(0, 0, 60, 40), 1);
        // Emptying the wrapped patch leaves the wrapper's whole area to its grey fill.
        right->laidOut = Rect(0, 0, 0, 0);  // the wrapped one draws nothing

        Ref<framework::WinGC> gc(new framework::WinGC(canvas.dc(), nullptr));
        EXPECT_TRUE(panel->drawBackground(*gc)) << c.name;
        EXPECT_EQ(panel->backgroundColour(), c.expected) << c.name;
        EXPECT_EQ(canvas.pixel(2, 2), c.expected) << c.name;
        EXPECT_EQ(canvas.pixel(30, 17), c.expected) << c.name << ": between the children";
        // The panel's background skips the plain child's area, leaving it white until draw paints
        // the patch green.
        EXPECT_EQ(canvas.countOther(5, 5, 55, 15, 0xFFFFFF), 0) << c.name << ": a child without a background";
        EXPECT_EQ(canvas.countOther(5, 20, 55, 35, 0x808080), 0) << c.name << ": the filled wrapper's grey";
        panel->draw(*gc);
        EXPECT_EQ(canvas.countOther(5, 5, 55, 15, 0x00FF00), 0) << c.name << ": the child drawn";
    }
}
