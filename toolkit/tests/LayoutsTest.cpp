// The four placement rules as tables of container rectangles and answers.
#include <gtest/gtest.h>

#include <functional>

#include "AnchoredLayout.h"
#include "EdgeLayout.h"
#include "FractionLayout.h"
#include "OffsetLayout.h"
#include "PanelTestSupport.h"
#include "Ref.h"
#include "Wrapper.h"

using namespace toolkit;
using framework::Ref;
using toolkittest::Patch;
using toolkittest::Point;
using toolkittest::Rect;

namespace {

// Joins the four edges as "left,top,right,bottom" so that a failing EXPECT_EQ prints every edge of
// both rectangles, and the comparison needs no printer for Rect.
std::string text(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// One table row: a name printed on failure, a factory for the layout under test, the container
// handed to childRect, and the rectangle childRect must answer.
struct Case {
    const char* name;
    // A factory instead of a built layout, so each row's layout is made only when check runs;
    // check adopts the returned pointer into a Ref.
    std::function<framework::Layout*()> make;
    Rect container;
    Rect expected;
};

// Runs the rows in order and compares edge by edge; EXPECT_EQ is non-fatal, so one wrong row still
// lets the rest run and report.
void check(const Case* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        Ref<framework::Layout> layout(cases[i].make());
        // Every edge starts at -1, so an edge that childRect never writes shows as -1 instead of
        // matching the expected value by chance.
        Rect out(-1, -1, -1, -1);
        layout->childRect(out, cases[i].container);
        EXPECT_EQ(text(out), text(cases[i].expected)) << cases[i].name;
    }
}

// kBox sits at the origin, and kShifted is the same 300 x 200 moved to (50, 20), so a rule that
// forgets the container's left or top fails on kShifted.
const Rect kBox(0, 0, 300, 200);
const Rect kShifted(50, 20, 350, 220);

}  // namespace

TEST(Layouts, EdgeAndOffsetBands) {
    // As the rows show, a negative first offset counts up from the bottom: -18 in a 200-high box
    // gives top 182. In the insets row, (10, -10, 5, 2) gives top 10 + 2 = 12, bottom 200 - 10 - 2
    // = 188, left 5 and right 300 - 5 = 295.
    const Case cases[] = {
        {"edge: the whole container", [&] { return new EdgeLayout(0, 0, 0, 0); }, kBox, Rect(0, 0, 300, 200)},
        {"edge: a top band", [&] { return new EdgeLayout(0, 18, 0, 0); }, kBox, Rect(0, 0, 300, 18)},
        {"edge: a bottom band", [&] { return new EdgeLayout(-18, 0, 0, 0); }, kBox, Rect(0, 182, 300, 200)},
        {"edge: insets", [&] { return new EdgeLayout(10, -10, 5, 2); }, kBox, Rect(5, 12, 295, 188)},
        {"edge: a non-zero left", [&] { return new EdgeLayout(0, 18, 0, 0); }, kShifted, Rect(50, 20, 350, 38)},
        {"edge: crossed offsets are ordered", [&] { return new EdgeLayout(30, 10, 0, 0); }, kBox,
         Rect(0, 10, 300, 30)},
        {"offset: a right column", [&] { return new OffsetLayout(-100, 0, 0, 0); }, kBox, Rect(200, 0, 300, 200)},
        {"offset: a column from the left", [&] { return new OffsetLayout(10, 110, 0, 4); }, kBox,
         Rect(10, 4, 110, 196)},
        {"offset: a non-zero left", [&] { return new OffsetLayout(0, 0, 3, 0); }, kShifted, Rect(53, 20, 347, 220)},
    };
    // The element count, nine here, comes from the array itself, so rows can be added without
    // touching this call.
    check(cases, sizeof cases / sizeof cases[0]);
}

TEST(Layouts, AnchoredPositionsAndSizes) {
    // A 5 by 7 margin around a Patch, used by the last two rows. The Ref keeps it alive while
    // check runs, because the lambdas capture it by reference and pass margin.get().
    Ref<framework::MarginWrapper> margin(framework::createMarginWrapper(new Patch, 5, 7));
    // With margin and inset, (2, 3, 0, 0) with inset (1, 1) gives left 2 + 5 + 1 = 8 and right 300
    // - 5 - 1 = 294. A fixed width of 50 from 280 stops at 300 - 5 = 295.
    const Case cases[] = {
        {"a band at the top", [&] { return new AnchoredLayout(2, 0, 0, 18); }, kBox, Rect(2, 0, 300, 18)},
        {"a width beyond the room ends at the edge", [&] { return new AnchoredLayout(250, 10, 100, 20); }, kBox,
         Rect(250, 10, 300, 30)},
        {"negative offsets count from the far edges", [&] { return new AnchoredLayout(-50, -30, 0, 0); }, kBox,
         Rect(250, 170, 300, 200)},
        {"negative sizes stop short of the far edges", [&] { return new AnchoredLayout(10, 10, -20, -20); }, kBox,
         Rect(10, 10, 280, 180)},
        {"a size that leaves nothing reaches the far edge", [&] { return new AnchoredLayout(20, 0, -290, 0); }, kBox,
         Rect(20, 0, 300, 200)},
        {"a non-zero left", [&] { return new AnchoredLayout(10, 5, 40, 10); }, kShifted, Rect(60, 25, 100, 35)},
        {"a margin wrapper and an inset", [&] { return new AnchoredLayout(2, 3, 0, 0, margin.get(), Point(1, 1)); },
         kBox, Rect(8, 11, 294, 192)},
        {"a margin limits a fixed width", [&] { return new AnchoredLayout(280, 0, 50, 10, margin.get()); }, kBox,
         Rect(285, 7, 295, 17)},
    };
    check(cases, sizeof cases / sizeof cases[0]);

    // setPosition replaces the construction offsets, and the negative x counts from the right: 300
    // - 20 = 280, with the 10 x 10 size giving 290 and 14.
    Ref<AnchoredLayout> moved(new AnchoredLayout(0, 0, 10, 10));
    moved->setPosition(Point(-20, 4));
    Rect out;
    moved->childRect(out, kBox);
    EXPECT_EQ(out, Rect(280, 4, 290, 14));
}

TEST(Layouts, FractionsInThirtyTwoBitFloats) {
    Ref<framework::MarginWrapper> margin(framework::createMarginWrapper(new Patch, 10, 20));
    // The inset row shows the inset added twice near and once far: 0.25 x 200 + 2 x 3 = 56 on the
    // left, and 50 + 100 - 3 = 147 on the right.
    const Case cases[] = {
        {"the right half", [&] { return new FractionLayout(0.5f, 0, 0.5f, 1); }, Rect(0, 0, 200, 100),
         Rect(100, 0, 200, 100)},
        {"a non-zero left is not in the far edge", [&] { return new FractionLayout(0.5f, 0, 0.5f, 1); },
         Rect(100, 0, 300, 100), Rect(200, 0, 200, 100)},
        {"the half flag moves the near x edge only",
         [&] { return new FractionLayout(0, 0, 0.5f, 1, nullptr, FractionLayout::kHalfX); }, Rect(0, 0, 200, 100),
         Rect(100, 0, 100, 100)},
        {"the half flag on y", [&] { return new FractionLayout(0, 0.25f, 1, 0.5f, nullptr, FractionLayout::kHalfY); },
         Rect(0, 0, 200, 100), Rect(0, 75, 200, 75)},
        {"twice the inset near, once far",
         [&] { return new FractionLayout(0.25f, 0, 0.5f, 1, nullptr, 0, Point(3, 4)); }, Rect(0, 0, 200, 100),
         Rect(56, 8, 147, 96)},
        {"a margin wrapper moves the near edges and shrinks the size",
         [&] { return new FractionLayout(0, 0, 1, 1, margin.get()); }, Rect(0, 0, 200, 100), Rect(10, 20, 190, 80)},
        {"edges below zero are zero",
         [&] { return new FractionLayout(0, 0, 0.1f, 0.1f, nullptr, 0, Point(50, 50)); }, Rect(0, 0, 200, 100),
         Rect(0, 0, 100, 100)},
        // 10 x 0.7f is 6.99999988 in double precision but 7 as a float.
        {"float rounding before truncation", [&] { return new FractionLayout(0.7f, 0, 0.1f, 1); },
         Rect(0, 0, 10, 100), Rect(7, 0, 8, 100)},
        {"truncation of a third", [&] { return new FractionLayout(1.0f / 3, 0, 1.0f / 3, 1); }, Rect(0, 0, 300, 100),
         Rect(100, 0, 200, 100)},
    };
    // The same table runner as the other tests, so these cases also start from a -1 rectangle.
    check(cases, sizeof cases / sizeof cases[0]);
}
