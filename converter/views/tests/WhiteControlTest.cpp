// The white-balance fine-tune control: its diagram's geometry, keeping the
// point inside the circle, the drag cycle of its controller (what starts a
// drag, tracking without applying, applying at the end), the reset, drawing,
// and the workers' syncs through the hand-off.
#include <gtest/gtest.h>

#include <thread>

#include "SettingsPartsFixture.h"
#include "views/PartVexlorWhite.h"

namespace converter::views::test {
namespace {

using frameworktest::DibCanvas;

class WhiteControl : public PartsBench {
public:
    // A 180 x 170 control (centre (100, 90)) following the prepared binding
    // in white-balance mode `mode` with the first light source; the snapshot
    // in the same mode.
    framework::Ref<PartVexlorWhite> control(int mode = 1) {
        framework::Ref<PartVexlorWhite> w(new PartVexlorWhite);
        w->attach(view.get());
        w->setContainer(&place);
        w->layout(Rect(0, 0, 180, 170), 1);
        for (DevelopParams* block : {&current(), snapshot()}) {
            block->customSettings = 1;
            block->whiteBalanceMode = mode;
            block->lightSourceIndex = 0;
        }
        w->syncFromEngine(&binding());
        return w;
    }
    Point at(int dx, int dy) const { return Point(100 + dx, 90 + dy); }
    void gainsAre(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
        EXPECT_EQ(snapshot()->gainRed, r);
        EXPECT_EQ(snapshot()->gainGreen, g);
        EXPECT_EQ(snapshot()->gainBlue, b);
    }

    toolkittest::TestContainer place{Point(180, 170)};
};

TEST_F(WhiteControl, LayoutPlacesTheAxesOfA180By170Control) {
    framework::Ref<PartVexlorWhite> w = control();
    EXPECT_EQ(w->centre(), Point(100, 90));
    const struct {
        int axis;
        Point end, anchor, tick0a, tick0b, tick1a, tick1b;
    } rows[] = {
        // Red straight up, its ticks level; the letters' anchors at 79, where
        // 79 x sin 210 = -39.5 rounds away from zero.
        {0, {100, 24}, {100, 11}, {97, 41}, {103, 41}, {95, 57}, {105, 57}},
        {1, {43, 123}, {32, 130}, {59, 117}, {56, 112}, {74, 111}, {69, 102}},
        {2, {157, 123}, {168, 130}, {144, 112}, {141, 117}, {131, 102}, {126, 111}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.axis);
        const PartVexlorWhite::Axis& a = w->axis(row.axis);
        EXPECT_EQ(a.end, row.end);
        EXPECT_EQ(a.anchor, row.anchor);
        EXPECT_EQ(a.ticks[0][0], row.tick0a);
        EXPECT_EQ(a.ticks[0][1], row.tick0b);
        EXPECT_EQ(a.ticks[1][0], row.tick1a);
        EXPECT_EQ(a.ticks[1][1], row.tick1b);
    }
}

TEST_F(WhiteControl, ThePointStaysInsideTheCircle) {
    framework::Ref<PartVexlorWhite> w = control();
    const struct {
        Point offset, result;
        const char* why;
    } rows[] = {
        {{66, 11}, {66, 11}, "66.9: the distance is truncated"},
        {{30, 40}, {30, 40}, "inside"},
        {{0, 67}, {0, 66}, "just outside"},
        {{300, 0}, {66, 0}, "far right"},
        {{0, -500}, {0, -66}, "far up"},
        {{-300, -300}, {-47, -47}, "far up left, on the rim"},
    };
    for (const auto& row : rows) EXPECT_EQ(w->constrain(at(row.offset.x, row.offset.y)), row.result) << row.why;
}

TEST_F(WhiteControl, OnlyAPressOnThePointStartsADrag) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    framework::Ref<PartVexlorWhite> w = control();
    WhiteController* c = w->whiteController();
    ASSERT_EQ(w->lookup(framework::VisualComponent::waitingController), c);
    ASSERT_EQ(w->lookup(PartVexlorWhite::self), w.get());
    const struct {
        int dx, dy;
        bool drags;
    } rows[] = {{0, 0, true}, {3, 3, true}, {-4, -4, true}, {4, 0, false}, {0, 4, false}, {-5, 0, false}};
    for (const auto& row : rows) {
        c->mouseDown(at(row.dx, row.dy));
        EXPECT_EQ(c->dragging(), row.drags) << row.dx << "," << row.dy;
        // Ending it without a move leaves the point and applies nothing.
        c->mouseExit(at(row.dx, row.dy));
        EXPECT_FALSE(c->dragging());
        EXPECT_EQ(w->pointAt(), Point(0, 0));
    }
    EXPECT_FALSE(binding().whiteUndoKept());
}

TEST_F(WhiteControl, ADragToTheTopRaisesRedAndAppliesWhenItEnds) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    framework::Ref<PartVexlorWhite> w = control();
    ASSERT_TRUE(w->isActive());
    EXPECT_DOUBLE_EQ(w->gain(0), 1.0);
    WhiteController* c = w->whiteController();

    // A release without a move (the button up at the next move) applies
    // nothing, wherever that move is.
    c->mouseDown(at(1, 1));
    c->mouseMove(at(40, 40));
    EXPECT_EQ(w->pointAt(), Point(0, 0));
    EXPECT_FALSE(binding().whiteUndoKept());

    // Tracking: the point on the rim, the gains shown and in the snapshot,
    // nothing stored in the binding yet.
    buttonDown(true);
    c->mouseDown(at(0, 0));
    c->mouseMove(at(0, -200));
    EXPECT_EQ(w->pointAt(), Point(0, -66));
    EXPECT_DOUBLE_EQ(w->gain(0), 2.0);
    EXPECT_DOUBLE_EQ(w->gain(1), 0.67);
    EXPECT_DOUBLE_EQ(w->gain(2), 0.67);
    gainsAre(512, 171, 171);
    EXPECT_EQ(binding().fineTunePoint().y, 0);
    EXPECT_EQ(w->appliedPoint(), Point(0, 0));

    // The first move with the button up applies the last tracked point.
    buttonDown(false);
    c->mouseMove(at(10, 10));
    EXPECT_FALSE(c->dragging());
    EXPECT_EQ(w->pointAt(), Point(0, -66));
    EXPECT_EQ(w->appliedPoint(), Point(0, -66));
    EXPECT_EQ(binding().fineTunePoint().x, 0);
    EXPECT_EQ(binding().fineTunePoint().y, 32768);
    EXPECT_TRUE(binding().whiteUndoKept());

    toolkit::TextLabel text;
    PartVexlorWhite::formatGain(text, w->gain(1));
    EXPECT_STREQ(text.text(), "0.67");
    PartVexlorWhite::formatGain(text, 1.0);
    EXPECT_STREQ(text.text(), "1.00");
}

TEST_F(WhiteControl, InTheCameraSettingADragOnlyRedraws) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    framework::Ref<PartVexlorWhite> w = control(0);
    EXPECT_FALSE(w->isActive());
    snapshot()->gainRed = snapshot()->gainGreen = snapshot()->gainBlue = 7;
    WhiteController* c = w->whiteController();
    place.invalidated.clear();
    buttonDown(true);
    c->mouseDown(at(0, 0));
    c->mouseMove(at(0, -40));
    buttonDown(false);
    c->mouseMove(at(0, -40));
    EXPECT_EQ(w->pointAt(), Point(0, 0));
    gainsAre(7, 7, 7);
    EXPECT_FALSE(binding().whiteUndoKept());
    EXPECT_FALSE(place.invalidated.empty());
    // Keys are swallowed.
    c->keyDown(VK_LEFT);
    EXPECT_EQ(w->pointAt(), Point(0, 0));
}

TEST_F(WhiteControl, ResetPutsThePointBackInTheCentre) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    // Before any sync: gains 1.00, no context, nothing stored.
    framework::Ref<PartVexlorWhite> fresh(new PartVexlorWhite);
    fresh->attach(view.get());
    fresh->syncFromSnapshot(snapshot());
    EXPECT_EQ(fresh->context(), nullptr);
    fresh->resetPoint(true, snapshot());
    EXPECT_DOUBLE_EQ(fresh->gain(0), 1.0);

    framework::Ref<PartVexlorWhite> w = control();
    w->movePoint(at(0, -66));
    ASSERT_EQ(w->appliedPoint(), Point(0, -66));
    // Without applying: the default light source's gains; the binding keeps
    // its point.
    w->resetPoint(false, snapshot());
    EXPECT_EQ(w->pointAt(), Point(0, 0));
    EXPECT_EQ(w->appliedPoint(), Point(0, -66));
    EXPECT_EQ(binding().fineTunePoint().y, 32768);
    EXPECT_DOUBLE_EQ(w->gain(0), 1.0);
    gainsAre(256, 256, 256);
    // Applying: the binding's point too.
    w->movePoint(at(0, -66));
    w->resetPoint(true, snapshot());
    EXPECT_EQ(w->appliedPoint(), Point(0, 0));
    EXPECT_EQ(binding().fineTunePoint().y, 0);
    gainsAre(256, 256, 256);
}

TEST_F(WhiteControl, DrawsTheDiagramOffScreen) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    framework::Ref<PartVexlorWhite> w = control();
    w->movePoint(at(20, 10));
    DibCanvas canvas(180, 170, 0x00FF00);
    {
        FixedFontGC gc(canvas.dc());
        w->draw(gc);
    }
    EXPECT_EQ(canvas.countOther(0, 0, 180, 170, 0x00FF00), 180 * 170) << "every pixel copied";
    EXPECT_EQ(canvas.pixel(119, 99), 0x000000u) << "the point";
    EXPECT_EQ(canvas.pixel(121, 101), 0x000000u);
    EXPECT_EQ(canvas.pixel(100, 50), 0x000000u) << "the red axis";
    EXPECT_EQ(canvas.pixel(71, 107), 0x000000u) << "the green axis";
    EXPECT_EQ(canvas.pixel(97, 41), 0x000000u) << "a red tick";
    EXPECT_GT(canvas.countOther(99, 21, 102, 26, kGround), 0) << "the circle's top";
    EXPECT_EQ(canvas.pixel(110, 70), kGround);
    EXPECT_EQ(canvas.countOther(0, 30, 30, 150, kGround), 0) << "ground left of the circle";

    framework::Ref<PartVexlorWhite> unattached(new PartVexlorWhite);
    unattached->layout(Rect(0, 0, 180, 170), 1);
    FixedFontGC gc(canvas.dc());
    EXPECT_THROW(unattached->draw(gc), int);
}

TEST_F(WhiteControl, WorkersSyncThroughTheHandOff) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    framework::Ref<PartVexlorWhite> w(new PartVexlorWhite);
    w->attach(view.get());
    w->layout(Rect(0, 0, 180, 170), 1);
    for (DevelopParams* block : {&current(), snapshot()}) {
        block->customSettings = 1;
        block->whiteBalanceMode = 1;
        block->lightSourceIndex = 0;
    }
    binding().setWhitePointScale(66);
    binding().setWhitePoint(0, 66);
    snapshot()->gainRed = 7;

    std::thread([&] { w->syncFromEngine(&binding()); }).join();
    // The worker's snapshot has its gains; the control changes on this thread.
    EXPECT_EQ(snapshot()->gainRed, 512);
    EXPECT_EQ(w->context(), nullptr);
    EXPECT_EQ(w->pointAt(), Point(0, 0));
    UiThreadCalls::runPending();
    EXPECT_EQ(w->context(), &binding());
    EXPECT_EQ(w->pointAt(), Point(0, -66));
    EXPECT_TRUE(w->isActive());
    EXPECT_DOUBLE_EQ(w->gain(0), 2.0);

    // A snapshot sync in the camera setting turns it inactive.
    snapshot()->whiteBalanceMode = 0;
    std::thread([&] { w->syncFromSnapshot(snapshot()); }).join();
    EXPECT_TRUE(w->isActive());
    UiThreadCalls::runPending();
    EXPECT_FALSE(w->isActive());
}

}  // namespace
}  // namespace converter::views::test
