// Scroll views and their axis scrollers as one table of scenarios: each row
// sets a scroll state, acts, and expects an origin and the requests that
// reached the container and the view.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Ref.h"
#include "ScrollView.h"

using namespace framework;

namespace {

// Formats a point as "x,y". Origins are compared as this text, and the page and track log entries
// use the same form, so a failure message shows both coordinates.
std::string text(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// A 100 by 100 container whose only behaviour is logging passed aspects. The horizontal scroller
// key logs "hrz" and every other key logs "ver", so an unexpected aspect would also show up as
// "ver".
class AspectContainer : public Container {
public:
    explicit AspectContainer(std::vector<std::string>& log) : log_(log) {}
    Point extent() override { return {100, 100}; }
    Point origin() override { return Point::zero; }
    Object* window() override { return nullptr; }
    GC* graphicsContext() override { return nullptr; }
    int isOpen() override { return 0; }
    void scroll(const Rectangle&, Point) override {}
    void validate(const Rectangle&) override {}
    int invalidate(const Rectangle&) override { return 0; }
    void flush() override {}
    void passAspect(const Key& aspect) override { log_.push_back(aspect == VisualComponent::hrzScroller ? "hrz" : "ver"); }

private:
    std::vector<std::string>& log_;
};

// A view that records its page and thumb requests; lines keep the default.
class View : public ScrollView {
public:
    explicit View(std::vector<std::string>& log) : log_(log) {}
    void draw(GC&) override {}
    bool drawBackground(GC&) override { return false; }
    void pageScroll(Point p) override { log_.push_back("page " + text(p)); }
    void thumbTrack(Point p) override { log_.push_back("track " + text(p)); }

private:
    std::vector<std::string>& log_;
};

// Finds an axis's scroller component by its key; the second test shows the lookup answers null
// while that axis's range is 0.
Scroller* hrz(View& v) { return static_cast<Scroller*>(v.lookup(VisualComponent::hrzScroller)); }
Scroller* ver(View& v) { return static_cast<Scroller*>(v.lookup(VisualComponent::verScroller)); }

}  // namespace

// In the setRange row the origin keeps its share of the range: x 50 of 100 becomes 100 of 200, and
// y 50 of 100 becomes 25 of 50. Both axes are expected to be told twice. In the pageBy rows, 80 +
// 50 is held to the maximum 100 and 20 - 50 is held to 0. The origin itself does not move because
// View's pageScroll only logs.
TEST(ScrollView, ScrollStatesScrollersAndAspects) {
    using Calls = std::vector<std::string>;
    // origin, step and range form the state set before the container is attached; expected is the
    // origin after act, and calls is the whole log after act.
    const struct {
        const char* name;
        Point origin, step, range;
        std::function<void(View&)> act;
        Point expected;
        Calls calls;
    } cases[] = {
        {"setOrigin is held to the range", {10, 10}, {0, 0}, {100, 200},
         [](View& v) { v.setOrigin({-5, 500}, 0); }, {0, 200}, {"hrz", "ver"}},
        {"only the axis that moved is told", {10, 10}, {0, 0}, {100, 200},
         [](View& v) { v.setOrigin({10, 30}, 0); }, {10, 30}, {"ver"}},
        {"the same origin passes no aspect", {10, 10}, {0, 0}, {100, 200},
         [](View& v) { v.setOrigin({10, 10}, 0); }, {10, 10}, {}},
        {"a negative range takes any coordinate", {0, 0}, {0, 0}, {-1, -1},
         [](View& v) { v.setOrigin({-30, 7000}, 0); }, {-30, 7000}, {"hrz", "ver"}},
        {"setRange keeps the proportion", {50, 50}, {0, 0}, {100, 100},
         [](View& v) { v.setRange({200, 50}); }, {100, 25}, {"hrz", "ver", "hrz", "ver"}},
        {"an axis from range 0 starts at 0", {0, 40}, {0, 0}, {0, 100},
         [](View& v) { v.setRange({50, 100}); }, {0, 40}, {"hrz"}},
        {"setScrollState holds the origin to the new range", {0, 0}, {0, 0}, {0, 0},
         [](View& v) { v.setScrollState({150, -5}, {10, 10}, {100, 100}); }, {100, 0}, {"hrz", "ver"}},
        {"setScrollState tells both axes when only the step changed", {5, 5}, {1, 1}, {100, 100},
         [](View& v) { v.setScrollState({5, 5}, {2, 1}, {100, 100}); }, {5, 5}, {"hrz", "ver"}},
        {"setScrollState without a change is silent", {5, 5}, {1, 1}, {100, 100},
         [](View& v) { v.setScrollState({5, 5}, {1, 1}, {100, 100}); }, {5, 5}, {}},
        {"pageBy forward stops at the maximum", {80, 7}, {50, 50}, {100, 100},
         [](View& v) { hrz(v)->pageBy(1); }, {80, 7}, {"page 100,7"}},
        {"pageBy back stops at 0", {3, 20}, {50, 50}, {100, 100},
         [](View& v) { ver(v)->pageBy(-1); }, {3, 20}, {"page 3,0"}},
        {"lineBy of a plain view does nothing", {10, 10}, {50, 50}, {100, 100},
         [](View& v) { hrz(v)->lineBy(1); ver(v)->lineBy(-1); }, {10, 10}, {}},
        {"toMaximum moves to the range", {10, 10}, {50, 50}, {100, 300},
         [](View& v) { ver(v)->toMaximum(); }, {10, 300}, {"ver"}},
        {"setValue and the thumb keep the other axis", {10, 20}, {50, 50}, {100, 300},
         [](View& v) { hrz(v)->setValue(40); ver(v)->thumbTrack(99); }, {40, 20}, {"hrz", "track 40,99"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        Ref<View> view(new View(log));
        // The starting state is set while the view has no container, so its aspect passes are not
        // logged.
        view->setScrollState(c.origin, c.step, c.range);
        AspectContainer container(log);
        view->setContainer(&container);
        // Drops anything logged while the container was being attached, so only the effects of act
        // are compared.
        log.clear();
        c.act(*view);
        EXPECT_EQ(text(view->origin()), text(c.expected)) << c.name;
        EXPECT_EQ(log, c.calls) << c.name;
    }
}

// A zero x range leaves no horizontal scroller. The vertical one takes its maximum from the y
// range and its step from the y step. Dropping the y range to 0 hides it, and a nonzero range
// brings back the same object.
TEST(ScrollView, ScrollersAreFoundByRangeAndStay) {
    std::vector<std::string> log;
    Ref<View> view(new View(log));
    view->setScrollState({0, 0}, {20, 30}, {0, 300});
    EXPECT_EQ(hrz(*view), nullptr);
    Scroller* vertical = ver(*view);
    ASSERT_NE(vertical, nullptr);
    EXPECT_EQ(vertical->maximum(), 300);
    EXPECT_EQ(vertical->minimum(), 0);
    EXPECT_EQ(vertical->step(), 30);
    view->setScrollState({0, 0}, {20, 30}, {0, 0});
    EXPECT_EQ(ver(*view), nullptr);
    view->setScrollState({0, 0}, {20, 30}, {0, 10});
    EXPECT_EQ(ver(*view), vertical) << "the scroller stays for the life of the view";
    EXPECT_EQ(view->lookup(VisualComponent::waitingController), nullptr);
}
