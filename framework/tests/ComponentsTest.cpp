// Components answering through a container that records what it is asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComponentDependent.h"
#include "ContainerWindow.h"
#include "Model.h"
#include "Ref.h"

using namespace framework;

namespace {

// Formats a rectangle as "left,top,right,bottom" for the call logs.
std::string text(const Rectangle& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Records every scroll, validate, invalidate, flush and passed aspect in calls. extent returns
// size, and origin is fixed at (500, 400).
class RecordingContainer : public Container {
public:
    Point extent() override { return size; }
    Point origin() override { return {500, 400}; }
    Object* window() override { return windowObject; }
    GC* graphicsContext() override { return nullptr; }
    int isOpen() override { return open; }
    void scroll(const Rectangle& area, Point delta) override {
        calls.push_back("scroll " + text(area) + " by " + std::to_string(delta.x) + "," + std::to_string(delta.y));
    }
    void validate(const Rectangle& area) override { calls.push_back("validate " + text(area)); }
    int invalidate(const Rectangle& area) override {
        calls.push_back("invalidate " + text(area));
        // A distinctive return value, so a test can see that the container's result is passed back
        // through the component.
        return 3;
    }
    void flush() override { calls.push_back("flush"); }
    void passAspect(const Key& aspect) override { calls.push_back(std::string("aspect ") + aspect.text()); }

    Point size{100, 50};
    // Read each time isOpen is asked, so changing it changes the component's answer right away.
    int open = 1;
    Object* windowObject = nullptr;
    std::vector<std::string> calls;
};

// A component that draws nothing and paints no background. It records each focus notification: 1
// when gained, 0 when lost.
class Probe : public ComponentDependent {
public:
    void draw(GC&) override {}
    bool drawBackground(GC&) override { return false; }
    std::vector<int> focusCalls;
    void focus(int gained) override { focusCalls.push_back(gained); }
};

// A container window whose keyboard focus is inside it.
class FocusedWindow : public ContainerWindow {
protected:
    int holdsFocus() override { return 1; }
};

}  // namespace

// With no container, every query returns an empty or zero value, and canClose returns 1. The
// remaining calls must return without effect.
TEST(Components, WithoutAContainerEveryRequestIsEmpty) {
    Ref<Probe> probe(new Probe);
    EXPECT_EQ(probe->bounds(), Rectangle());
    EXPECT_EQ(probe->isOpen(), 0);
    EXPECT_EQ(probe->invalidateRect(Rectangle(0, 0, 5, 5)), 0);
    EXPECT_EQ(probe->hitTest(Point(0, 0)), nullptr);
    EXPECT_EQ(probe->preferredSize(), Point::zero);
    EXPECT_EQ(probe->canClose(), 1);
    EXPECT_EQ(probe->flag(), 0);
    probe->changed(VisualComponent::flushAspect);
    probe->changed(VisualComponent::waitForActive);
    probe->scrollRect(Rectangle(0, 0, 5, 5), Point(1, 1));
    probe->validateRect(Rectangle(0, 0, 5, 5));
    probe->flush();
    probe->takeFocus();
    probe->moveFocus(1);
    probe->update();
}

TEST(Components, BoundsFollowTheContainerAndHitTestExcludesTheFarEdges) {
    RecordingContainer container;
    Ref<Probe> probe(new Probe);
    probe->setContainer(&container);
    // A component's bounds run from 0, 0 to the container's extent of 100 by 50.
    EXPECT_EQ(probe->bounds(), Rectangle(0, 0, 100, 50));
    const struct {
        Point p;
        bool hit;
    } cases[] = {{{0, 0}, true}, {{99, 49}, true}, {{100, 10}, false}, {{10, 50}, false}, {{-1, 0}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(probe->hitTest(c.p), c.hit ? static_cast<ComponentInterface*>(probe.get()) : nullptr)
            << c.p.x << "," << c.p.y;
    EXPECT_EQ(probe->isOpen(), 1);
    container.open = 0;
    EXPECT_EQ(probe->isOpen(), 0);
}

TEST(Components, RequestsAndTheTwoHandledAspectsReachTheContainer) {
    RecordingContainer container;
    Ref<Probe> probe(new Probe);
    probe->setContainer(&container);
    // The flag is kept by the component and is not passed to the container, so it does not appear
    // in calls.
    probe->setFlag(9);
    EXPECT_EQ(probe->flag(), 9);
    probe->scrollRect(Rectangle(1, 2, 3, 4), Point(0, -5));
    probe->validateRect(Rectangle(5, 6, 7, 8));
    EXPECT_EQ(probe->invalidateRect(Rectangle(0, 0, 10, 10)), 3);
    probe->changed(VisualComponent::flushAspect);
    probe->changed(VisualComponent::waitForActive);
    probe->changed(VisualComponent::hrzScroller);  // a scroller key is no handled aspect
    probe->changed(VisualComponent::verScroller);
    // flushAspect becomes a flush, waitForActive is passed on by name, and the two scroller keys
    // produce no call.
    const std::vector<std::string> expected = {"scroll 1,2,3,4 by 0,-5", "validate 5,6,7,8", "invalidate 0,0,10,10",
                                               "flush", "aspect VisualComponent::waitForActive"};
    EXPECT_EQ(container.calls, expected);
}

TEST(Components, TakeFocusOutsideAContainerWindowDoesNothing) {
    RecordingContainer container;
    Ref<Probe> probe(new Probe);
    probe->setContainer(&container);
    // takeFocus needs the container's window to be a container window: with no window, or a plain
    // RefObject, nothing happens.
    probe->takeFocus();  // no window
    Ref<RefObject> plainWindow(new RefObject);
    container.windowObject = plainWindow.get();
    probe->takeFocus();
    probe->moveFocus(0);
    // A count of 1 shows that no reference to the probe was kept.
    EXPECT_EQ(probe->referenceCount(), 1);
    EXPECT_TRUE(container.calls.empty());
}

TEST(Components, FocusMovesAlongTheWindowsFocusListBothWays) {
    Ref<FocusedWindow> window(new FocusedWindow);
    RecordingContainer container;
    container.windowObject = window.get();
    Ref<Probe> a(new Probe), b(new Probe), c(new Probe);
    for (Probe* p : {a.get(), b.get(), c.get()}) {
        p->setContainer(&container);
        // Each takeFocus moves the focus to the newer probe, so c ends with it. b gains the focus
        // and then loses it when c takes it.
        p->takeFocus();
    }
    EXPECT_EQ(window->focusComponent(), c.get());
    EXPECT_EQ(window->focusListCount(), 3);
    EXPECT_EQ(b->focusCalls, (std::vector<int>{1, 0}));

    // Moving forward from the last entry in the focus list wraps to the first.
    c->moveFocus(1);  // wraps forward
    EXPECT_EQ(window->focusComponent(), a.get());
    a->moveFocus(0);  // wraps backward
    EXPECT_EQ(window->focusComponent(), c.get());
    c->moveFocus(0);
    EXPECT_EQ(window->focusComponent(), b.get());
    b->takeFocus();  // already the focus: no focus calls
    // The final 1 comes from c->moveFocus(0), which moved the focus to b. b->takeFocus adds
    // nothing, because b already has the focus.
    EXPECT_EQ(b->focusCalls, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(window->focusListCount(), 3);
}

TEST(Components, AComponentDependentInvalidatesItsBoundsOncePerUpdateAll) {
    RecordingContainer container;
    Ref<Probe> probe(new Probe);
    probe->setContainer(&container);
    Ref<ModelObject> model(new ModelObject);
    probe->setModel(model.get());
    // Cleared so that only what the model's notifications cause is compared.
    container.calls.clear();

    model->updateAll();
    // updateAll invalidates the whole bounds once, here 0,0,100,50.
    EXPECT_EQ(container.calls, std::vector<std::string>{"invalidate 0,0,100,50"});
    container.calls.clear();
    model->changed(VisualComponent::flushAspect);
    model->changed(VisualComponent::verScroller);
    // Through the model, flushAspect becomes a flush, and the scroller key is ignored.
    EXPECT_EQ(container.calls, std::vector<std::string>{"flush"});
    probe->setModel(nullptr);
    // Clearing the model takes the probe off the model's dependents.
    EXPECT_EQ(model->dependentCount(), 0);
}
