// The scroll pane: scrollers handed out per axis with a positive range, what
// the scrollers do to the pane, and the notifications its container hears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelTestSupport.h"
#include "Ref.h"
#include "ScrollPane.h"

using namespace toolkit;
using framework::Ref;
using framework::Scroller;
using framework::VisualComponent;
using toolkittest::Point;
using toolkittest::Rect;
using toolkittest::TestContainer;

namespace {

// Records every scroll request and move it is told of.
class Pane : public ScrollPane {
public:
    // The pane draws nothing, so only its scrolling calls are observed.
    void draw(framework::GC&) override {}
    bool drawBackground(framework::GC&) override { return false; }
    // Only the position and the final flag are recorded. This override never moves the pane, so
    // its stored position stays as setScrollState left it.
    void scrollTo(Point p, int final, int flag) override {
        calls.push_back("scrollTo " + std::to_string(p.x) + "," + std::to_string(p.y) + " final " +
                        std::to_string(final));
    }
    void scrolledBy(Point delta) override {
        calls.push_back("scrolledBy " + std::to_string(delta.x) + "," + std::to_string(delta.y));
    }
    std::vector<std::string> calls;
};

// lookup returns an untyped component, so the cast relies on the scroller keys.
Scroller* scrollerOf(ScrollPane& pane, const framework::Key& key) { return static_cast<Scroller*>(pane.lookup(key)); }

// These key texts are the names TestContainer counts notifications under.
const char* const kHrz = VisualComponent::hrzScroller.text();
const char* const kVer = VisualComponent::verScroller.text();

}  // namespace

TEST(ScrollPane, ScrollersForAxesWithARange) {
    TestContainer outer;
    Ref<Pane> pane(new Pane);
    pane->setContainer(&outer);
    EXPECT_EQ(pane->lookup(VisualComponent::hrzScroller), nullptr) << "range (0, 0)";
    EXPECT_EQ(pane->lookup(VisualComponent::verScroller), nullptr);
    // The self key always returns the pane, even when no scroller exists.
    EXPECT_EQ(pane->lookup(ScrollPane::self), pane.get());

    // Only x gets a positive range, so only the horizontal scroller is announced.
    pane->setRange(Point(100, 0));
    EXPECT_EQ(outer.count(kHrz), 1);
    EXPECT_EQ(outer.count(kVer), 0) << "y did not change";
    Scroller* hrz = scrollerOf(*pane, VisualComponent::hrzScroller);
    ASSERT_NE(hrz, nullptr);
    EXPECT_EQ(scrollerOf(*pane, VisualComponent::hrzScroller), hrz) << "the same adaptor twice";
    EXPECT_EQ(pane->lookup(VisualComponent::verScroller), nullptr);
    // Setting the same range again announces nothing.
    pane->setRange(Point(100, 0));
    EXPECT_EQ(outer.count(kHrz), 1) << "an unchanged range is not told";

    pane->setRange(Point(100, 50));
    EXPECT_EQ(outer.count(kVer), 1);
    Scroller* ver = scrollerOf(*pane, VisualComponent::verScroller);
    ASSERT_NE(ver, nullptr);
    // Each axis gets its own adaptor object.
    EXPECT_NE(static_cast<void*>(ver), static_cast<void*>(hrz));
}

TEST(ScrollPane, ScrollersDriveThePane) {
    TestContainer outer;
    Ref<Pane> pane(new Pane);
    pane->setContainer(&outer);
    // The arguments are position (10, 20), page (30, 15) and range (100, 50); the scrollers take
    // the page as their step.
    pane->setScrollState(Point(10, 20), Point(30, 15), Point(100, 50));
    pane->calls.clear();
    Scroller* hrz = scrollerOf(*pane, VisualComponent::hrzScroller);
    Scroller* ver = scrollerOf(*pane, VisualComponent::verScroller);
    ASSERT_TRUE(hrz && ver);
    EXPECT_EQ(hrz->value(), 10);
    EXPECT_EQ(hrz->minimum(), 0);
    EXPECT_EQ(hrz->maximum(), 100);
    EXPECT_EQ(hrz->step(), 30);
    EXPECT_EQ(ver->value(), 20);
    EXPECT_EQ(ver->maximum(), 50);
    EXPECT_EQ(ver->step(), 15);

    // Each scroller call becomes one scrollTo, with the other axis at the pane's stored position.
    // Only thumbPosition sends final 1. The two lineBy calls add nothing to the expected list.
    // Because the stored position never moves, pageBy starts from 10 or 20, not from the last
    // value sent.
    hrz->setValue(40);
    hrz->thumbTrack(41);
    hrz->thumbPosition(42);
    hrz->pageBy(4);  // 10 + 4 x 30 held at 100
    hrz->toMinimum();
    hrz->lineBy(1);
    ver->setValue(7);
    ver->thumbTrack(9);
    ver->thumbPosition(8);
    ver->lineBy(1);
    ver->pageBy(-1);  // 20 - 15
    ver->toMaximum();
    const std::vector<std::string> expected = {
        "scrollTo 40,20 final 0", "scrollTo 41,20 final 0", "scrollTo 42,20 final 1", "scrollTo 100,20 final 0",
        "scrollTo 0,20 final 0",  "scrollTo 10,7 final 0",  "scrollTo 10,9 final 0", "scrollTo 10,8 final 1",  "scrollTo 10,5 final 0",
        "scrollTo 10,50 final 0",
    };
    EXPECT_EQ(pane->calls, expected);
}

TEST(ScrollPane, ScrollStatesAreToldOnlyWhenSomethingChanged) {
    TestContainer outer;
    Ref<Pane> pane(new Pane);
    pane->setContainer(&outer);
    pane->setScrollState(Point(10, 20), Point(30, 15), Point(100, 50));
    // The first state moves the pane from (0, 0), so the delta is the whole position, and both
    // axes are announced.
    EXPECT_EQ(pane->calls, std::vector<std::string>{"scrolledBy 10,20"});
    EXPECT_EQ(outer.count(kHrz), 1);
    EXPECT_EQ(outer.count(kVer), 1);

    pane->calls.clear();
    pane->setScrollState(Point(10, 20), Point(30, 15), Point(100, 50));
    EXPECT_TRUE(pane->calls.empty()) << "nothing changed";
    EXPECT_EQ(outer.count(kHrz), 1);

    // Only the x page changed, yet both axes are announced again; the position is unchanged, so
    // there is no scrolledBy.
    pane->setScrollState(Point(10, 20), Point(31, 15), Point(100, 50));
    EXPECT_TRUE(pane->calls.empty()) << "the page alone does not scroll";
    EXPECT_EQ(outer.count(kHrz), 2);
    EXPECT_EQ(outer.count(kVer), 2);

    // Beyond the range: the clamped position is stored and reported.
    pane->setScrollState(Point(150, -5), Point(31, 15), Point(100, 50));
    // 150 is held at the x range of 100, and -5 is held at 0. The delta from (10, 20) is (90,
    // -20).
    EXPECT_EQ(pane->position(), Point(100, 0));
    EXPECT_EQ(pane->calls, std::vector<std::string>{"scrolledBy 90,-20"});
    EXPECT_EQ(scrollerOf(*pane, VisualComponent::hrzScroller)->value(), 100);
    EXPECT_EQ(outer.count(kHrz), 3);
    pane->calls.clear();
    // The clamped result equals the stored state, so nothing is reported.
    pane->setScrollState(Point(150, -5), Point(31, 15), Point(100, 50));
    EXPECT_TRUE(pane->calls.empty()) << "the same request again changes nothing";
    EXPECT_EQ(outer.count(kHrz), 3);

    // An axis whose range is negative keeps the position asked for.
    pane->setScrollState(Point(150, -5), Point(31, 15), Point(100, -1));
    EXPECT_EQ(pane->position(), Point(100, -5));
}
