// The cell grid through a test subclass: layout tables, the item under a
// point, making items visible, clicks and rubber bands driven by scripted
// input (the clock of the scripted input is the event time that paces the
// auto-scroll), and the cells drawn into a DIB section.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "ButtonWatchdog.h"
#include "CellGridView.h"
#include "DibCanvas.h"
#include "Model.h"
#include "Ref.h"
#include "ScriptedInput.h"
#include "WinGC.h"

using framework::Colour;
using framework::GC;
using framework::Point;
using Rect = framework::Rectangle;
using framework::Ref;
using frameworktest::ButtonWatchdog;
using frameworktest::DibCanvas;
using frameworktest::ScriptedInputState;
using toolkit::CellGridView;

namespace {

// The fill colours for plain and selected cells, and the colour the tests treat as the untouched
// spacing.
constexpr std::uint32_t kPlain = 0xC0D0E0;
constexpr std::uint32_t kSelected = 0x203040;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Points print as "x,y" and rectangles as "l,t-r,b", so a failed expectation shows readable
// values.
std::string text(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
std::string text(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A selection kept as a set; every change is recorded.
class TestSelection : public CellGridView::Selection {
public:
    std::set<int> items;
    std::vector<std::string> calls;

    // calls records every change in order. For example, setSelection over {8, 7} records "set
    // 8,7", and an empty list records just "set".
    int isSelected(int item) override { return items.count(item) ? 1 : 0; }
    void select(int item) override {
        items.insert(item);
        calls.push_back("select " + std::to_string(item));
    }
    void toggle(int item) override {
        // erase returns 0 for an absent item, which is then inserted instead.
        if (!items.erase(item)) items.insert(item);
        calls.push_back("toggle " + std::to_string(item));
    }
    void deselect(int item) override {
        items.erase(item);
        calls.push_back("deselect " + std::to_string(item));
    }
    void clear() override {
        items.clear();
        calls.push_back("clear");
    }
    void setSelection(const int* list, int count) override {
        items.clear();
        std::string call = "set";
        for (int i = 0; i < count; ++i) {
            items.insert(list[i]);
            call += (i ? "," : " ") + std::to_string(list[i]);
        }
        calls.push_back(call);
    }
};

// A container of a given size at a screen position; its graphics contexts
// draw on the canvas when there is one.  Invalidated areas are recorded.
class GridContainer : public framework::Container {
public:
    Point size;
    // The container's screen position; tests add it to view points to place the scripted pointer.
    Point at{200, 100};
    DibCanvas* canvas = nullptr;
    std::vector<Rect> invalid;

    Point extent() override { return size; }
    Point origin() override { return at; }
    framework::Object* window() override { return nullptr; }
    // Each call makes a new WinGC on the canvas, held by callers in Ref<GC>. Without a canvas it
    // returns null and nothing is drawn.
    GC* graphicsContext() override { return canvas ? new framework::WinGC(canvas->dc(), nullptr) : nullptr; }
    int isOpen() override { return 1; }
    void scroll(const Rect&, Point) override {}
    void validate(const Rect&) override {}
    // Tests read a non-empty `invalid` as "the view repainted".
    int invalidate(const Rect& r) override {
        invalid.push_back(r);
        return 1;
    }
    void flush() override {}
};

// Items are hit inside their cell but for a left and top margin; a band
// that covers a cell in part takes the item when it covers more than half of
// the cell.  Items fill their cell, dark when shown selected.
class TestGrid : public CellGridView {
public:
    int count = 0;
    int hitMargin = 0;
    TestSelection list;
    std::vector<std::string> stateDraws;  // "item:selected" of drawItemState
    std::vector<std::string> scrolls;     // "clock:origin" of every origin change
    ScriptedInputState* input = nullptr;

    Selection* selectionList() override { return &list; }
    int itemCount() override { return count; }
    // With hitMargin 2, a point whose cell coordinates are below 2 on either axis misses, such as
    // (1, 1) in the first cell.
    int hitItem(int, Point p) override { return p.x >= hitMargin && p.y >= hitMargin; }
    int bandHitsItem(int, const Rect& part) override {
        // A band part hits when it covers more than half the cell. For a 30 x 20 cell (600), a 16
        // x 20 part (640 doubled) hits and a 15 x 20 part (exactly 600 doubled) does not.
        return part.width() * part.height() * 2 > cellSize().x * cellSize().y;
    }
    void drawItem(GC& gc, int, const Rect& cell, int selected) override {
        gc.setForeground(Colour(selected ? kSelected : kPlain));
        gc.fillRect(cell);
    }
    void drawItemState(GC& gc, int item, const Rect& cell, int selected) override {
        // Each call is recorded before drawing, so tests see which cells were redrawn singly.
        stateDraws.push_back(std::to_string(item) + ":" + std::to_string(selected));
        drawItem(gc, item, cell, selected);
    }
    // Only real origin changes are logged, each with the scripted clock at that moment, or 0
    // without input.
    void setOrigin(Point origin, int fromRange) override {
        const Point before = this->origin();
        CellGridView::setOrigin(origin, fromRange);
        if (this->origin() != before)
            scrolls.push_back(std::to_string(input ? input->clock : 0) + ":" + text(this->origin()));
    }
};

struct GridSetup {
    Point extent, cell, grid, spacing;
    int count;
};

// A grid laid out in its container.
struct Placed {
    // The container gets its size before setContainer; setSource, passed no model, then gives the
    // cell size and grid.
    explicit Placed(const GridSetup& s) : view(new TestGrid) {
        container.size = s.extent;
        view->count = s.count;
        view->setContainer(&container);
        view->setSpacing(s.spacing);
        view->setSource(nullptr, s.cell, s.grid);
    }
    GridContainer container;
    // Declared after the container, the view is released first when a Placed is destroyed.
    Ref<TestGrid> view;
};

// The scripted desktop for one test.
struct CellGrid : ::testing::Test {
    // Every test runs on a scripted desktop that TearDown uninstalls again.
    void SetUp() override { input = frameworktest::installTestDesktop()->scripted(); }
    void TearDown() override { framework::Desktop::install(nullptr); }

    // Presses at `from` (view coordinates) and, with the button held, moves to
    // `to` after a few readings of the input and releases it later.
    void drag(Placed& placed, Point from, Point to, bool control = false) {
        placed.view->input = input;
        const Point screen = placed.container.at;
        // readings is reset so the script's thresholds count from this drag. After 10 readings the
        // pointer moves to `to`, and after 40 the button is released.
        input->pointer = screen + from;
        input->readings = 0;
        input->press(VK_LBUTTON);
        if (control) input->press(VK_CONTROL);
        input->script = [screen, to](ScriptedInputState& s, int reading) {
            if (reading > 10) s.pointer = screen + to;
            if (reading > 40) s.releaseKey(VK_LBUTTON);
        };
        {
            ButtonWatchdog watchdog(*input);
            // The expectations run after this call, once the scripted release has ended the drag.
            placed.view->controller()->mouseDown(from);
        }
        input->script = nullptr;
        // The keys are released again so the next case starts with nothing pressed.
        input->releaseKey(VK_LBUTTON);
        input->releaseKey(VK_CONTROL);
    }

    ScriptedInputState* input = nullptr;
};

// The grid of most tests: cells 30 x 20 with 2 pixels between them in a
// view of 100 x 50; the grid area ends at x 94.
constexpr GridSetup kThreeWide{{100, 50}, {30, 20}, {0, 0}, {2, 2}, 10};

}  // namespace

// whole is the number of cells shown entirely and visible counts partly shown ones too; range is
// the grid minus whole. In the first case 3 columns of 32 fit in 100 (area to 94), 10 items take 4
// rows, 2 rows are whole, and range is 4 - 2 = 2. With 4 columns requested and spacing 4, cells
// are (100 - 3 x 4) / 4 = 22 wide. Twenty columns in 10 pixels give cells of 1, with 4 whole
// columns (4 + 3 x 2 = 10) and range 20 - 4 = 16.
TEST_F(CellGrid, LayoutTable) {
    const struct {
        const char* name;
        GridSetup setup;
        Point cell, grid;
        int alongRows;
        Point whole, visible;
        Rect area;
        Point range;
    } cases[] = {
        {"fixed cells, rows from the count", kThreeWide, {30, 20}, {3, 4}, 1, {3, 2}, {3, 3}, {0, 0, 94, 50}, {0, 2}},
        {"cell width from the requested columns", {{100, 50}, {0, 20}, {4, 0}, {4, 2}, 10},
         {22, 20}, {4, 3}, 1, {4, 2}, {4, 3}, {0, 0, 100, 50}, {0, 1}},
        {"only rows requested: down columns, cell height from them", {{60, 60}, {25, 0}, {0, 3}, {5, 0}, 7},
         {25, 20}, {3, 3}, 0, {2, 3}, {3, 3}, {0, 0, 60, 60}, {1, 0}},
        {"both requested", {{90, 90}, {0, 0}, {3, 2}, {0, 0}, 20},
         {30, 45}, {3, 2}, 1, {3, 2}, {3, 2}, {0, 0, 90, 90}, {0, 0}},
        {"nothing requested: one cell fills the view", {{80, 40}, {0, 0}, {0, 0}, {0, 0}, 5},
         {80, 40}, {1, 5}, 1, {1, 1}, {1, 1}, {0, 0, 80, 40}, {0, 4}},
        {"more columns than pixels: cells of 1", {{10, 10}, {0, 0}, {20, 0}, {2, 2}, 40},
         {1, 10}, {20, 2}, 1, {4, 1}, {4, 1}, {0, 0, 10, 10}, {16, 1}},
        {"no items: one row", {{100, 50}, {30, 20}, {0, 0}, {2, 2}, 0},
         {30, 20}, {3, 1}, 1, {3, 1}, {3, 1}, {0, 0, 94, 20}, {0, 0}},
        {"a negative spacing counts as none", {{50, 50}, {10, 10}, {0, 0}, {-10, -20}, 25},
         {10, 10}, {5, 5}, 1, {5, 5}, {5, 5}, {0, 0, 50, 50}, {0, 0}},
        {"a view of no width lays nothing out", {{0, 50}, {30, 20}, {0, 0}, {2, 2}, 10},
         {1, 1}, {1, 1}, 1, {0, 0}, {0, 0}, {0, 0, 0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        // A fresh grid for each case keeps the cases independent.
        Placed placed(c.setup);
        TestGrid& v = *placed.view;
        EXPECT_EQ(text(v.cellSize()), text(c.cell)) << c.name;
        EXPECT_EQ(text(v.grid()), text(c.grid)) << c.name;
        EXPECT_EQ(v.alongRows(), c.alongRows) << c.name;
        EXPECT_EQ(text(v.step()), text(c.whole)) << c.name;
        EXPECT_EQ(text(v.visibleCells()), text(c.visible)) << c.name;
        EXPECT_EQ(text(v.gridArea()), text(c.area)) << c.name;
        EXPECT_EQ(text(v.range()), text(c.range)) << c.name;
        EXPECT_GE(v.spacing().x, 0) << c.name;
    }
}

// Along rows, item 4 of three columns lies at (4 % 3, 4 / 3) = (1, 1). Down three rows, item 5
// lies at (5 / 3, 5 % 3) = (1, 2).
TEST_F(CellGrid, ItemsRunAlongRowsOrDownColumns) {
    Placed rows(kThreeWide);
    Placed columns({{60, 60}, {25, 0}, {0, 3}, {5, 0}, 7});
    const struct {
        Placed& placed;
        int item;
        Point cell;
    } cases[] = {
        {rows, 0, {0, 0}}, {rows, 2, {2, 0}}, {rows, 4, {1, 1}}, {rows, 8, {2, 2}},
        {columns, 0, {0, 0}}, {columns, 2, {0, 2}}, {columns, 4, {1, 1}}, {columns, 5, {1, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(c.placed.view->cellOf(c.item)), text(c.cell)) << c.item;
        // The item is found again at its cell's top-left corner.
        const Rect r = c.placed.view->cellRect(c.cell);
        EXPECT_EQ(c.placed.view->itemAt(Point(r.left, r.top)), c.item) << c.item;
    }
}

// The cases share one view in order: the 40-pixel cells stay, and the grid {1, 0} makes one
// column, so the 10 items need 10 rows, which gives "1,10".
TEST_F(CellGrid, SettersLayOutAgainOnlyWhenTheValueChanges) {
    Placed placed(kThreeWide);
    TestGrid& v = *placed.view;
    const struct {
        const char* name;
        void (*set)(TestGrid&);
        bool repaints;
        Point cell;
    } cases[] = {
        {"the same cell size", [](TestGrid& g) { g.setCellSize({30, 20}); }, false, {30, 20}},
        {"the same grid", [](TestGrid& g) { g.setGrid({0, 0}); }, false, {30, 20}},
        {"the same spacing", [](TestGrid& g) { g.setSpacing({2, 2}); }, false, {30, 20}},
        {"a new cell size", [](TestGrid& g) { g.setCellSize({40, 20}); }, true, {40, 20}},
        {"a new grid", [](TestGrid& g) { g.setGrid({1, 0}); }, true, {40, 20}},
        {"a new spacing", [](TestGrid& g) { g.setSpacing({0, 0}); }, true, {40, 20}},
    };
    for (const auto& c : cases) {
        placed.container.invalid.clear();
        c.set(v);
        EXPECT_EQ(!placed.container.invalid.empty(), c.repaints) << c.name;
        EXPECT_EQ(text(v.cellSize()), text(c.cell)) << c.name;
    }
    EXPECT_EQ(text(v.grid()), "1,10");
}

// Column 1 starts at x 32, so x 31 is spacing, and x 96 lies past the area's 94. Scrolled two
// rows, (5, 5) is item 6 and (35, 25) would be item 10, but there are only 10 items (0 to 9). The
// third shown row at y 45 is row 4, which holds no items.
TEST_F(CellGrid, ItemAtTable) {
    Placed placed(kThreeWide);
    placed.view->hitMargin = 2;
    const struct {
        const char* name;
        Point origin, p;
        int expected;
    } cases[] = {
        {"in the first cell", {0, 0}, {5, 5}, 0},
        {"in the second cell", {0, 0}, {35, 5}, 1},
        {"in the next row", {0, 0}, {5, 25}, 3},
        {"the last pixel of a cell", {0, 0}, {29, 19}, 0},
        {"in the spacing between columns", {0, 0}, {31, 5}, -1},
        {"in the spacing between rows", {0, 0}, {5, 21}, -1},
        {"where the item's own test says no", {0, 0}, {1, 1}, -1},
        {"beside the grid area", {0, 0}, {96, 5}, -1},
        {"left of the view", {0, 0}, {-1, 5}, -1},
        {"below the view", {0, 0}, {5, 60}, -1},
        {"scrolled by two rows", {0, 2}, {5, 5}, 6},
        {"a cell of the grid without an item", {0, 2}, {35, 25}, -1},
        {"a partly shown row past the grid", {0, 2}, {5, 45}, -1},
    };
    for (const auto& c : cases) {
        placed.view->setOrigin(c.origin, 0);
        EXPECT_EQ(placed.view->itemAt(c.p), c.expected) << c.name;
    }
}

// With rows, 40 items make 14 rows with 2 whole, so the origin goes no further than 12. Item 6 in
// row 2 moves the origin to 1, and item 2 above origin 5 moves it to 0. With columns of 2 rows,
// item 9 is in column 4, which moves the origin to 3 so that columns 3 and 4 are shown.
TEST_F(CellGrid, MakeVisibleMovesTheOriginTheLeast) {
    Placed rows({{100, 50}, {30, 20}, {0, 0}, {2, 2}, 40});      // 3 x 14, 3 x 2 shown
    Placed columns({{60, 60}, {25, 25}, {0, 2}, {5, 5}, 40});    // 20 x 2 down columns, 2 x 2 shown
    const struct {
        const char* name;
        Placed& placed;
        Point origin;
        int item;
        Point expected;
    } cases[] = {
        {"already shown", rows, {0, 0}, 4, {0, 0}},
        {"the row below the shown ones", rows, {0, 0}, 6, {0, 1}},
        {"the last row", rows, {0, 0}, 39, {0, 12}},
        {"a row above the origin", rows, {0, 5}, 2, {0, 0}},
        {"the first shown row", rows, {0, 5}, 17, {0, 5}},
        {"no such item", rows, {0, 5}, 40, {0, 5}},
        {"a negative index", rows, {0, 5}, -1, {0, 5}},
        {"a column to the right", columns, {0, 0}, 9, {3, 0}},
        {"a column to the left", columns, {10, 0}, 5, {2, 0}},
    };
    for (const auto& c : cases) {
        c.placed.view->setOrigin(c.origin, 0);
        c.placed.view->makeVisible(c.item);
        EXPECT_EQ(text(c.placed.view->origin()), text(c.expected)) << c.name;
    }
}

// A line is one row and a page is the 2 whole rows, taking the origin from 1 to 3. A thumb
// position of 20 ends at the last origin, 12.
TEST_F(CellGrid, ScrollBarsMoveByCellsAndPages) {
    Placed placed({{100, 50}, {30, 20}, {0, 0}, {2, 2}, 40});
    auto* vertical = static_cast<framework::Scroller*>(placed.view->lookup(framework::VisualComponent::verScroller));
    ASSERT_NE(vertical, nullptr);
    EXPECT_EQ(placed.view->lookup(framework::VisualComponent::hrzScroller), nullptr) << "all columns are shown";
    vertical->lineBy(1);
    EXPECT_EQ(text(placed.view->origin()), "0,1");
    vertical->pageBy(1);
    EXPECT_EQ(text(placed.view->origin()), "0,3");
    placed.container.invalid.clear();
    vertical->thumbPosition(20);
    EXPECT_EQ(text(placed.view->origin()), "0,12");
    EXPECT_FALSE(placed.container.invalid.empty()) << "a new origin repaints";
}

// (35, 25) lies in item 4, and (31, 5) lies in the spacing. With Ctrl, a press at (96, 5) beside
// the grid makes no call.
TEST_F(CellGrid, ClicksSelectToggleOrClear) {
    const struct {
        const char* name;
        Point p;
        bool control;
        std::set<int> before, after;
        std::vector<std::string> calls;
    } cases[] = {
        {"a click on an item selects it alone", {35, 25}, false, {1, 2}, {4}, {"clear", "select 4"}},
        {"Ctrl toggles it off", {35, 25}, true, {1, 4}, {1}, {"toggle 4"}},
        {"Ctrl toggles it on", {35, 25}, true, {1}, {1, 4}, {"toggle 4"}},
        {"a click beside the items clears", {31, 5}, false, {1}, {}, {"clear"}},
        {"Ctrl keeps the selection beside the items", {96, 5}, true, {1}, {1}, {}},
    };
    for (const auto& c : cases) {
        Placed placed(kThreeWide);
        placed.view->list.items = c.before;
        if (c.control) input->press(VK_CONTROL);
        placed.view->controller()->mouseDown(c.p);  // the button is up again: no band
        input->releaseKey(VK_CONTROL);
        EXPECT_EQ(placed.view->list.items, c.after) << c.name;
        EXPECT_EQ(placed.view->list.calls, c.calls) << c.name;
    }
}

// Nine items in three rows of cells 30 x 20 (spacing 2): the cells lie at
// x 0, 32, 64 and y 0, 22, 44; each band starts in the spacing at (30, 20).
TEST_F(CellGrid, RubberBandTable) {
    // Cells 4, 5, 7 and 8 lie wholly in the band from (30, 20) to (93, 63). With Ctrl and {0, 4}
    // selected, the band turns 4 off and 5, 7 and 8 on, while 0 stays. A band lying only in
    // spacing replaces item 1's selection with nothing, so 1 is shown deselected while the band is
    // dragged.
    const struct {
        const char* name;
        Point to;
        bool control;
        std::set<int> before;
        std::string call;
        std::vector<std::string> shownDuringBand;
    } cases[] = {
        {"cells covered wholly", {93, 63}, false, {}, "set 8,7,5,4", {"4:1", "5:1", "7:1", "8:1"}},
        {"a cell covered more than half", {50, 50}, false, {}, "set 4", {"4:1"}},
        {"with Ctrl the band inverts the selection", {93, 63}, true, {0, 4}, "set 8,7,5,0",
         {"4:0", "5:1", "7:1", "8:1"}},
        {"a band in the spacing takes nothing", {31, 21}, false, {1}, "set", {"1:0"}},
    };
    for (const auto& c : cases) {
        Placed placed({{100, 70}, {30, 20}, {0, 0}, {2, 2}, 9});
        DibCanvas canvas(100, 70);
        placed.container.canvas = &canvas;
        TestGrid& v = *placed.view;
        v.list.items = c.before;
        {
            Ref<GC> gc(placed.container.graphicsContext());
            // The grid is drawn before the drag, so the band's drawing and erasing happen on a
            // real picture.
            v.draw(*gc);
        }
        drag(placed, {30, 20}, c.to, c.control);
        ASSERT_FALSE(v.list.calls.empty()) << c.name;
        EXPECT_EQ(v.list.calls.back(), c.call) << c.name;
        EXPECT_EQ(v.stateDraws, c.shownDuringBand) << c.name;
        EXPECT_EQ(v.isMarked(4), 0) << c.name << ": the marks are dropped";

        // What is shown now is what a fresh drawing shows: the band is gone
        // and every cell shows its selection.
        DibCanvas fresh(100, 70);
        {
            framework::WinGC gc(fresh.dc(), nullptr);
            v.draw(gc);
        }
        // Every pixel is compared with a fresh drawing, so any trace of the band left behind fails
        // the case.
        int differ = 0;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 100; ++x) differ += canvas.pixel(x, y) != fresh.pixel(x, y);
        EXPECT_EQ(differ, 0) << c.name;
    }
}

TEST_F(CellGrid, TheBandIsShownInvertedWhileItIsDragged) {
    Placed placed({{100, 70}, {30, 20}, {0, 0}, {2, 2}, 9});
    DibCanvas canvas(100, 70);
    placed.container.canvas = &canvas;
    {
        Ref<GC> gc(placed.container.graphicsContext());
        placed.view->draw(*gc);
    }
    const Point screen = placed.container.at;
    // Measures the strip of spacing that the band's top edge crosses, taking kWhite as unchanged.
    auto spacingRowChanged = [&] { return canvas.countOther(30, 20, 94, 21, kWhite); };
    int duringDrag = -1;
    input->pointer = screen + Point(30, 20);
    input->press(VK_LBUTTON);
    input->script = [&](ScriptedInputState& s, int reading) {
        if (reading > 10) s.pointer = screen + Point(93, 63);
        // By reading 30 the pointer has moved (after reading 10) and the band is on screen.
        if (reading == 30) duringDrag = spacingRowChanged();
        if (reading > 40) s.releaseKey(VK_LBUTTON);
    };
    {
        ButtonWatchdog watchdog(*input);
        placed.view->controller()->mouseDown(Point(30, 20));
    }
    input->script = nullptr;
    EXPECT_GT(duringDrag, 0) << "the band's top edge crosses the white spacing";
    EXPECT_EQ(spacingRowChanged(), 0) << "drawn again in inverting mode, the band is gone";
    // (40, 30) lies in cell 4, which the band has selected.
    EXPECT_EQ(canvas.pixel(40, 30), kSelected);
}

// Sixty items, three to a row: twenty rows of which two are shown wholly.
// The press lies beside the grid area; the pointer then stays below the view.
TEST_F(CellGrid, AutoScrollIsPacedByTheEventClock) {
    const struct {
        const char* name;
        unsigned long clockStep;  // ms added on each reading of the clock
        bool once;
    } cases[] = {
        {"a frozen clock scrolls once", 0, true},
        {"a running clock scrolls again after each pause", 40, false},
    };
    for (const auto& c : cases) {
        Placed placed({{100, 50}, {30, 20}, {0, 0}, {2, 2}, 60});
        placed.view->input = input;
        // The clock starts at 1000, so the first scroll is stamped 1000. clockStep adds its
        // milliseconds at each reading.
        input->clock = 1000;
        input->clockStep = c.clockStep;
        const Point screen = placed.container.at;
        // The press at x 96 lies beside the grid area, so it starts a band. After 5 readings the
        // pointer stays at y 80, below the 50-pixel view, until the release after 300 readings.
        input->pointer = screen + Point(96, 10);
        input->readings = 0;
        input->press(VK_LBUTTON);
        input->script = [screen](ScriptedInputState& s, int reading) {
            if (reading > 5) s.pointer = screen + Point(50, 80);
            if (reading > 300) s.releaseKey(VK_LBUTTON);
        };
        {
            ButtonWatchdog watchdog(*input);
            placed.view->controller()->mouseDown(Point(96, 10));
        }
        input->script = nullptr;
        input->clockStep = 0;
        const std::vector<std::string>& scrolls = placed.view->scrolls;
        ASSERT_FALSE(scrolls.empty()) << c.name;
        if (c.once) {
            EXPECT_EQ(scrolls, std::vector<std::string>{"1000:0,1"}) << c.name;
            // The band holds to the content: it reaches from y 10 to the
            // pointer at y 80 of the view scrolled by one row, 102 in the
            // content, and takes the third column's cells of rows 1 to 4
            // (row 4, from 88, more than half).
            EXPECT_EQ(placed.view->list.calls.back(), "set 14,11,8,5") << c.name;
            continue;
        }
        EXPECT_GT(scrolls.size(), 2u) << c.name;
        unsigned long last = 0;
        for (std::size_t i = 0; i < scrolls.size(); ++i) {
            // stoul stops at the colon, giving the clock of each scroll.
            const unsigned long at = std::stoul(scrolls[i]);
            // The i-th scroll leaves the origin at row i + 1, one row per step, at least
            // kAutoScrollPause after the previous one.
            EXPECT_EQ(scrolls[i].substr(scrolls[i].find(':')), ":0," + std::to_string(i + 1)) << "one row a step";
            if (i) {
                EXPECT_GE(at - last, CellGridView::kAutoScrollPause) << scrolls[i];
            }
            last = at;
        }
    }
}

TEST_F(CellGrid, TheSourceRelaysOutAndRedrawsOnlyChangedCells) {
    Placed placed(kThreeWide);
    DibCanvas canvas(100, 50);
    placed.container.canvas = &canvas;
    TestGrid& v = *placed.view;
    Ref<framework::ModelObject> source(new framework::ModelObject);
    v.setSource(source.get(), {30, 20}, {0, 0});
    // setSource with a model makes the view its only dependent.
    EXPECT_EQ(source->dependentCount(), 1);
    {
        Ref<GC> gc(placed.container.graphicsContext());
        v.draw(*gc);
    }
    v.list.items = {1, 4};
    // Only the cells whose selection changed, 1 and 4, are redrawn, and through drawItemState.
    source->changed(CellGridView::selection);
    EXPECT_EQ(v.stateDraws, (std::vector<std::string>{"1:1", "4:1"}));
    EXPECT_EQ(canvas.pixel(40, 30), kSelected);
    EXPECT_EQ(canvas.pixel(10, 30), kPlain);

    v.count = 20;
    placed.container.invalid.clear();
    source->updateAll();
    // After updateAll the view lays out again: 20 items three to a row take 7 rows, and it
    // repaints.
    EXPECT_EQ(text(v.grid()), "3,7");
    EXPECT_FALSE(placed.container.invalid.empty());
    // Once the test lets go of its reference, the view's model reads as null.
    source.release();
    EXPECT_EQ(v.model(), nullptr) << "a source that goes is forgotten";
}
