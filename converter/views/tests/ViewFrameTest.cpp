// The view frame: the caption bar's columns, layout and drawing, the views'
// factory and builder conventions, and the colour a view paints with.
#include <gtest/gtest.h>

#include "EdgeLayout.h"
#include "ViewsFixture.h"
#include "views/PartVexlorHeader.h"
#include "views/ViewVexlor.h"

namespace converter::views::test {
namespace {

using ViewFrame = ViewsTest;
using frameworktest::DibCanvas;

// The system's button-face colour, which the header paints as its ground and which must fill every
// row below the header's base line.
std::uint32_t buttonFace() { return frameworktest::systemColour(COLOR_BTNFACE); }

TEST_F(ViewFrame, HeaderColumnsFollowTheWidthSixtyEightToThirtyTwo) {
    framework::Ref<PartVexlorHeader> header(PartVexlorHeader::create(model));
    ASSERT_EQ(header->columnCount(), 2);
    EXPECT_EQ(header->columnText(0), "Source file name");
    EXPECT_EQ(header->columnText(1), "Output file name");
    EXPECT_EQ(header->lineHeight(), 12);
    EXPECT_EQ(header->backgroundColour(), buttonFace());
    EXPECT_EQ(header->lookup(PartVexlorHeader::self), static_cast<void*>(header.get()));

    const struct {
        int width, first, second;
    } cases[] = {{101, 68, 33}, {440, 299, 141}, {25, 17, 8}, {0, 0, 0}};
    for (const auto& c : cases) {
        header->layout(Rect(7, 0, 7 + c.width, 16), 0);
        EXPECT_EQ(header->columnWidth(0), c.first) << c.width;
        EXPECT_EQ(header->columnWidth(1), c.second) << c.width;
    }
    // Past the last column: -1, and nothing is stored.
    header->setColumnWidth(2, 50);
    header->setColumnWidth(-1, 50);
    EXPECT_EQ(header->columnWidth(2), -1);
    EXPECT_EQ(header->columnWidth(-1), -1);
    // Column 0 still holds the 0 left by the last layout, with width 0, so the calls with indexes
    // 2 and -1 stored nothing.
    EXPECT_EQ(header->columnWidth(0), 0);
}

TEST_F(ViewFrame, HeaderDrawnBeforeALayoutMeasuresItsTextsAndDrawsItsLinesAt15) {
    framework::Ref<PartVexlorHeader> header(PartVexlorHeader::create(model));
    // The canvas starts green, so any pixel still green afterwards was never painted.
    DibCanvas canvas(300, 20, 0x00FF00);
    ScreenContainer place(Point(300, 20), canvas.dc());
    header->setContainer(&place);
    FixedFontGC gc(canvas.dc());
    header->draw(gc);

    const int first = 16 * 7 + 8;  // "Source file name" at 7 pixels a byte, plus 8
    EXPECT_EQ(header->columnWidth(0), first);
    // Without a layout each column is sized from its text, and "Output file name" has the same 16
    // bytes as "Source file name", so both columns are 120 wide.
    EXPECT_EQ(header->columnWidth(1), first);
    for (int y = 0; y <= 15; ++y) EXPECT_EQ(canvas.pixel(first, y), 0x000000u) << "divider at " << y;
    for (int x : {0, 50, first, 299}) EXPECT_EQ(canvas.pixel(x, 15), 0x000000u) << "base line at " << x;
    EXPECT_EQ(canvas.pixel(first - 1, 16), buttonFace()) << "ground below the line";
    EXPECT_EQ(canvas.pixel(299, 17), buttonFace());
    // Rows 16 to 19 hold only the button face, so nothing but ground is drawn below the line at y
    // 15.
    EXPECT_EQ(canvas.countOther(0, 16, 300, 20, buttonFace()), 0);
}

// A view whose builder puts a patch into cell 0 and then fails.
class FailingView : public ViewVexlor {
public:
    explicit FailingView(bool* destroyed = nullptr) : destroyed_(destroyed) {}
    ~FailingView() override {
        if (destroyed_) *destroyed_ = true;
    }
    // The body runs under buildGuarded: it sets one cell, puts a group panel with the resolved
    // colour into cell 0, and throws `code` only when it is non-zero.
    void build(int code) {
        buildGuarded([this, code] {
            setCellCount(1, 0);
            framework::Ref<toolkit::GroupPanel> group(newGroup(resolvedColour()));
            setCell(0, group.get(), 4);
            if (code) throw code;
        });
    }

private:
    bool* destroyed_;
};

TEST_F(ViewFrame, AThrowingBuildEmptiesCellZeroAndRethrows) {
    framework::Ref<FailingView> view(new FailingView);
    view->build(0);
    EXPECT_NE(view->cellComponent(0), nullptr);
    try {
        view->build(-6004);
        FAIL() << "the build's code goes on";
    } catch (int code) {
        EXPECT_EQ(code, -6004);
    }
    // The guard emptied cell 0 and dropped the group before passing the code on, so the view has
    // no children left.
    EXPECT_EQ(view->cellComponent(0), nullptr);
    EXPECT_EQ(view->childCount(), 0);
}

TEST_F(ViewFrame, AFactoryThatFailsDestroysTheHalfMadeViewAndThrowsZero) {
    bool destroyed = false;
    try {
        // The initialiser throws -1, yet the factory passes on 0, and the half-made view is
        // destroyed before the throw.
        makeView<FailingView>([](FailingView& v) { throw -1; }, &destroyed);
        FAIL();
    } catch (int code) {
        EXPECT_EQ(code, 0);
    }
    EXPECT_TRUE(destroyed);

    framework::Ref<FailingView> made(makeView<FailingView>([this](FailingView& v) { v.setModel(model); }));
    EXPECT_EQ(made->model(), model);
    // Setting the model registers the view as one of its dependents, and releasing the last
    // reference removes it again.
    EXPECT_EQ(model->dependentCount(), 1) << "the view follows the model";
    made.release();
    EXPECT_EQ(model->dependentCount(), 0) << "and leaves it when it goes";
}

TEST_F(ViewFrame, AViewPaintsItsOwnItsParentsOrGrey) {
    const struct {
        const char* what;
        bool ownColour, parentColour;
        std::uint32_t painted;
    } cases[] = {
        {"no colour up the chain", false, false, 0x808080},
        {"the parent's", false, true, 0x102030},
        {"its own", true, true, 0x405060},
    };
    // The view's own colour wins over its parent's, and grey 0x808080 is used when neither has
    // one; a count of 0 on the green canvas means the whole 40 x 30 area was painted.
    for (const auto& c : cases) {
        framework::Ref<FailingView> parent(new FailingView);
        framework::Ref<FailingView> view(new FailingView);
        if (c.parentColour) parent->setBackgroundColour(0x102030);
        if (c.ownColour) view->setBackgroundColour(0x405060);
        view->setParentPanel(parent.get());
        view->build(0);
        DibCanvas canvas(40, 30, 0x00FF00);
        ScreenContainer place(Point(40, 30), canvas.dc());
        view->setContainer(&place);
        view->layout(Rect(0, 0, 40, 30), 1);
        framework::WinGC gc(canvas.dc(), nullptr);
        EXPECT_TRUE(view->drawBackground(gc));
        EXPECT_EQ(canvas.countOther(0, 0, 40, 30, c.painted), 0) << c.what;
    }
}

}  // namespace
}  // namespace converter::views::test
