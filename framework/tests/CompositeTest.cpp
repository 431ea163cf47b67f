// Composite components: child rectangles, hit testing, aspects, drawing that
// survives a failing child, commands and lookups, with children that keep the
// rectangle they were laid out in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CompositeComponent.h"
#include "DibCanvas.h"
#include "Failure.h"
#include "ProportionalLayout.h"
#include "Ref.h"
#include "WinGC.h"

using namespace framework;
using frameworktest::DibCanvas;
using Rect = framework::Rectangle;  // <windows.h> has a Rectangle function

namespace {

// The outer container answers this key with itself. A Box answers it with itself only when
// answersProbe is set.
const Key kProbeKey("CompositeTest::probe");
const Key kOtherAspect("CompositeTest::aspect");

std::string text(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The composite's own container, recording what it is asked.
class OuterContainer : public Container {
public:
    // Answers only kProbeKey; every other key gets null.
    void* lookup(const Key& key) override { return key == kProbeKey ? this : nullptr; }
    Point extent() override { return size; }
    Point origin() override { return {300, 200}; }
    Object* window() override { return windowObject; }
    GC* graphicsContext() override { return nullptr; }
    int isOpen() override { return open; }
    void scroll(const Rect&, Point) override {}
    void validate(const Rect&) override {}
    int invalidate(const Rect& area) override {
        // Only invalidate, flush and passed aspects are recorded; scroll and validate are ignored.
        calls.push_back("invalidate " + text(area));
        return 1;
    }
    void flush() override { calls.push_back("flush"); }
    void passAspect(const Key& aspect) override { calls.push_back(std::string("aspect ") + aspect.text()); }

    Point size{400, 200};
    int open = 1;
    Object* windowObject = nullptr;
    std::vector<std::string> calls;
};

// A child that keeps its laid-out rectangle, fills it with its colour and
// records what happens to it; it can refuse hits, throw while drawing,
// refuse to close and perform one command.
class Box : public VisualComponent, public Command {
public:
    // log_ refers to the caller's vector, which must outlive the box. In Fixture, log is declared
    // before panel, so it is destroyed after the children.
    Box(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

    // Throws before touching the GC, so a failing child leaves neither colour nor line size
    // behind.
    void draw(GC& gc) override {
        if (throws) throw 7;
        gc.setForeground(Colour(colour));
        gc.fillRect(rect);
        gc.setLineSize(Point(9, 9));  // the composite's restore must undo this
    }
    // Fills the whole clip box with `background` when that is set.
    bool drawBackground(GC& gc) override {
        if (throws) throw 7;
        if (!background) return false;
        gc.setBackground(Colour(background));
        gc.eraseRect(gc.clipBounds());
        gc.setLineSize(Point(9, 9));
        return true;
    }
    // Returns the rectangle from the last layout, so hit testing and drawing use where the child
    // was laid out.
    Rect bounds() override { return rect; }
    void layout(const Rect& r, int final) override {
        rect = r;
        log_.push_back(name_ + " layout " + text(r) + " final " + std::to_string(final));
    }
    void changed(const Key& aspect) override { log_.push_back(name_ + " changed " + aspect.text()); }
    int detach() override {
        log_.push_back(name_ + " detach");
        return 0;
    }
    void activate(int state) override { log_.push_back(name_ + " activate " + std::to_string(state)); }
    int canClose() override { return closes; }
    // With hits cleared, the child answers null even inside its rectangle, so the composite has to
    // look further down.
    ComponentInterface* hitTest(Point p) override { return hits ? VisualComponent::hitTest(p) : nullptr; }

    void* lookup(const Key& key) override {
        // Always answers waitingController itself, so a null from the composite shows that the
        // composite never forwards that key.
        if (key == VisualComponent::waitingController) return this;
        if (key == kProbeKey) return answersProbe ? this : nullptr;
        // Acts as a command handler only while commandId is non-zero, and then can perform only
        // that one id.
        if (key == Command::handler) return commandId ? static_cast<CommandHandler*>(this) : nullptr;
        return nullptr;
    }
    int perform(int id, Object*) override {
        log_.push_back(name_ + " perform " + std::to_string(id));
        return 1;
    }
    int canPerform(int id, Object*) override { return id == commandId; }
    int accepts(int) override { return 0; }

    // Exposes the container the composite gave this child.
    Container* held() { return container(); }

    Rect rect;
    std::uint32_t colour = 0xFF0000;
    std::uint32_t background = 0;
    bool throws = false;
    bool hits = true;
    bool answersProbe = false;
    int closes = 1;
    int commandId = 0;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

class Panel : public CompositeComponent {
public:
    // Draws only through the composite's own drawing of its children.
    void draw(GC& gc) override { CompositeComponent::draw(gc); }
};

struct Fixture {
    Fixture() {
        panel = new Panel;
        panel->setContainer(&outer);
    }
    // The share is given in thousandths of the composite's rectangle. For example, 0..500 across
    // takes the left half.
    Box* add(const char* name, const Rect& thousandths) {
        Box* box = new Box(name, log);
        panel->addChildAt(box, thousandths);
        return box;
    }
    OuterContainer outer;
    std::vector<std::string> log;
    Ref<Panel> panel;
};

}  // namespace

TEST(Composite, ProportionalLayoutRectangles) {
    const struct {
        Rect share, container, expected;
    } cases[] = {
        {{250, 0, 750, 1000}, {10, 20, 410, 220}, {110, 20, 310, 220}},
        {{0, 0, 1000, 1000}, {5, 6, 105, 56}, {5, 6, 105, 56}},
        {{333, 333, 667, 667}, {0, 0, 7, 7}, {2, 2, 4, 4}},           // truncated
        {{-500, 0, 1000, 1000}, {0, 0, 3, 3}, {-1, 0, 3, 3}},         // toward zero, not down
        {{0, 0, 1000, 1000}, {0, 0, 3000000, 3000000}, {0, 0, 3000000, 3000000}},  // no overflow
    };
    for (const auto& c : cases) {
        Ref<ProportionalLayout> layout(new ProportionalLayout(c.share));
        // Filled with -9 so that any side childRect failed to write would show in the result.
        Rect out(-9, -9, -9, -9);
        layout->childRect(out, c.container);
        EXPECT_EQ(text(out), text(c.expected)) << text(c.share) << " in " << text(c.container);
    }
}

TEST(Composite, ChildrenAreLaidOutWhenTheCompositeIsOrAtOnceWhenOnScreen) {
    Fixture f;
    Box* left = f.add("left", {0, 0, 500, 1000});
    EXPECT_TRUE(f.log.empty()) << "off screen a new child waits for the composite's layout";
    EXPECT_EQ(left->held(), f.panel->childContainer());

    f.panel->layout(Rect(10, 20, 410, 220), 0);
    // The left half of 10..410 across is 10..210.
    EXPECT_EQ(f.log, (std::vector<std::string>{"left layout 10,20,210,220 final 0"}));
    // The composite's bounds come from the container's extent of 400 by 200, not from the
    // rectangle it was laid out in.
    EXPECT_EQ(f.panel->bounds(), Rect(0, 0, 400, 200)) << "the composite keeps no rectangle";

    // On screen: laid out in the composite's bounds, repainted and activated.
    Ref<Object> window(new Box("window", f.log));
    // Giving the outer container a window object makes the composite count as on screen.
    f.outer.windowObject = window.get();
    f.log.clear();
    f.add("right", {500, 0, 1000, 500});
    // Added on screen, the right child's share of 500..1000 by 0..500 of the 400 by 200 bounds is
    // laid out at once, as 200..400 by 0..100, with final 1. It is then activated and its
    // rectangle invalidated.
    EXPECT_EQ(f.log, (std::vector<std::string>{"right layout 200,0,400,100 final 1", "right activate 1"}));
    EXPECT_EQ(f.outer.calls, (std::vector<std::string>{"invalidate 200,0,400,100"}));

    EXPECT_THROW(
        try { f.panel->addChild(nullptr, nullptr); } catch (int code) {
            EXPECT_EQ(code, kNoMemory);
            throw;
        },
        int);
    EXPECT_EQ(f.panel->childCount(), 2);
}

TEST(Composite, HitTestFallsThroughToLowerChildrenThenTheComposite) {
    Fixture f;
    Box* back = f.add("back", {0, 0, 500, 1000});
    Box* front = f.add("front", {250, 0, 750, 1000});
    Box* deaf = f.add("deaf", {0, 0, 1000, 250});
    deaf->hits = false;
    // Laid out in 400 by 200: back covers x 0..200, front covers x 100..300, and deaf covers y
    // 0..50 across the full width.
    f.panel->layout(Rect(0, 0, 400, 200), 1);
    const struct {
        Point p;
        ComponentInterface* expected;
    } cases[] = {
        {{50, 100}, back},
        {{150, 100}, front},  // later children are on top
        {{250, 100}, front},
        {{50, 10}, back},     // inside "deaf", which answers null
        {{350, 10}, f.panel.get()},
        {{350, 100}, f.panel.get()},
        {{400, 100}, nullptr},  // outside the composite
        {{-1, 0}, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(f.panel->hitTest(c.p), c.expected) << c.p.x << "," << c.p.y;
}

TEST(Composite, AspectsOfAChildReachEveryChildAndWaitForActiveGoesUp) {
    Fixture f;
    Box* first = f.add("first", {0, 0, 1000, 1000});
    f.add("second", {0, 0, 1000, 1000});
    // An aspect passed by one child reaches every child, the sender included, and does not go up
    // to the outer container.
    first->held()->passAspect(kOtherAspect);
    EXPECT_EQ(f.log, (std::vector<std::string>{"first changed CompositeTest::aspect",
                                               "second changed CompositeTest::aspect"}));
    EXPECT_TRUE(f.outer.calls.empty());

    f.log.clear();
    // waitForActive is not given to the children. It goes up to the outer container only.
    first->held()->passAspect(VisualComponent::waitForActive);
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(f.outer.calls, (std::vector<std::string>{"aspect VisualComponent::waitForActive"}));

    // The children's container answers through the composite's.
    EXPECT_EQ(first->held()->origin(), Point(300, 200));
    EXPECT_EQ(first->held()->extent(), Point(400, 200));
    EXPECT_EQ(first->held()->lookup(kProbeKey), &f.outer);
    f.panel->setContainer(nullptr);
    // Once the composite has no container, the children's container answers with empty values.
    EXPECT_EQ(first->held()->extent(), Point::zero);
    EXPECT_EQ(first->held()->lookup(kProbeKey), nullptr);
}

TEST(Composite, AThrowingChildLeavesTheOthersDrawnAndTheSaveStackBalanced) {
    Fixture f;
    f.add("red", {0, 0, 250, 1000});
    Box* broken = f.add("broken", {250, 0, 500, 1000});
    Box* blue = f.add("blue", {500, 0, 750, 1000});
    Box* hidden = f.add("hidden", {750, 0, 1000, 1000});
    blue->colour = 0x0000FF;
    broken->throws = true;
    hidden->colour = 0x00FF00;
    // Each of the four children is 10 pixels wide in the 40 by 10 canvas.
    f.panel->layout(Rect(0, 0, 40, 10), 1);

    DibCanvas canvas(40, 10);
    WinGC gc(canvas.dc(), nullptr);
    // Clips to x 0..30, so the fourth child, at 30..40, lies outside and must not be drawn.
    gc.intersectClip(Rect(0, 0, 30, 10));  // the fourth child lies outside
    gc.setLineSize(Point(2, 2));
    // Line size 2 is saved and 3 is set; after draw, 3 must remain and restore must bring back 2.
    // This shows that each child's own save was undone and no extra save was left behind.
    gc.save();
    gc.setLineSize(Point(3, 3));
    f.panel->draw(gc);
    EXPECT_EQ(gc.lineSize(), Point(3, 3)) << "every child's save was restored";
    gc.restore();
    EXPECT_EQ(gc.lineSize(), Point(2, 2)) << "our own save is the one left on the stack";
    // SaveDC returns the new count of saved states, so 1 means the composite left none on the
    // device context.
    EXPECT_EQ(SaveDC(canvas.dc()), 1) << "the device context's saves are balanced";
    RestoreDC(canvas.dc(), -1);

    EXPECT_EQ(canvas.countOther(0, 0, 10, 10, 0xFF0000), 0);
    // The broken child's column stays white, yet the blue child after it is still drawn.
    EXPECT_EQ(canvas.countOther(10, 0, 20, 10, 0xFFFFFF), 0);
    EXPECT_EQ(canvas.countOther(20, 0, 30, 10, 0x0000FF), 0);
    EXPECT_EQ(canvas.countOther(30, 0, 40, 10, 0xFFFFFF), 0) << "a child outside the clip box is not drawn";
}

TEST(Composite, ChildrenAreAskedForTheirBackgroundsInsideTheClipBox) {
    Fixture f;
    Box* green = f.add("green", {0, 0, 250, 1000});
    Box* broken = f.add("broken", {250, 0, 500, 1000});
    f.add("plain", {500, 0, 750, 1000});
    Box* hidden = f.add("hidden", {750, 0, 1000, 1000});
    green->background = 0x00FF00;
    broken->throws = true;
    hidden->background = 0x0000FF;
    f.panel->layout(Rect(0, 0, 40, 10), 1);

    DibCanvas canvas(40, 10);
    WinGC gc(canvas.dc(), nullptr);
    gc.intersectClip(Rect(0, 0, 30, 10));
    gc.setLineSize(Point(2, 2));
    // The composite reports true when at least one child painted its background.
    EXPECT_TRUE(f.panel->drawBackground(gc)) << "one child painted its background";
    EXPECT_EQ(gc.lineSize(), Point(2, 2)) << "every child's save was restored";
    EXPECT_EQ(SaveDC(canvas.dc()), 1) << "the device context's saves are balanced";
    RestoreDC(canvas.dc(), -1);
    EXPECT_EQ(canvas.countOther(0, 0, 10, 10, 0x00FF00), 0);
    // Green's background erase, which asks for the whole clip box, is still confined to its own
    // 0..10 column. The plain child has no background, broken throws, and hidden lies outside the
    // clip.
    EXPECT_EQ(canvas.countOther(10, 0, 40, 10, 0xFFFFFF), 0)
        << "each child clipped to itself; no background, a failure, outside the clip box";

    green->background = 0;
    EXPECT_FALSE(f.panel->drawBackground(gc)) << "no child has a background";
}

TEST(Composite, CommandsGoToTheFirstChildThatCanPerformThem) {
    Fixture f;
    f.add("none", {0, 0, 1000, 1000});  // no handler
    Box* other = f.add("other", {0, 0, 1000, 1000});
    Box* first = f.add("first", {0, 0, 1000, 1000});
    Box* second = f.add("second", {0, 0, 1000, 1000});
    other->commandId = 5;
    first->commandId = 7;
    second->commandId = 7;
    // The router comes from the composite and forwards commands to the children.
    CommandHandler* router = commandHandlerOf(f.panel.get());
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->canPerform(7, nullptr), 1);
    EXPECT_EQ(router->canPerform(8, nullptr), 0);
    router->perform(7, nullptr);
    router->perform(8, nullptr);
    // Of the two children that can perform 7, only the one added first performs it, and 8 reaches
    // no child.
    EXPECT_EQ(f.log, (std::vector<std::string>{"first perform 7"}));
}

TEST(Composite, LookupAsksTheChildrenButNeverForControllersOrScrollers) {
    Fixture f;
    Box* quiet = f.add("quiet", {0, 0, 1000, 1000});
    Box* answering = f.add("answering", {0, 0, 1000, 1000});
    Box* later = f.add("later", {0, 0, 1000, 1000});
    answering->answersProbe = true;
    later->answersProbe = true;
    // Returns the answer of the first child, in the order added, that gives a non-null result.
    EXPECT_EQ(f.panel->lookup(kProbeKey), static_cast<Box*>(answering));
    // The composite does not ask its children for waitingController, even though quiet answers
    // that key.
    EXPECT_EQ(f.panel->lookup(VisualComponent::waitingController), nullptr);
    EXPECT_EQ(quiet->lookup(VisualComponent::waitingController), quiet);
    EXPECT_EQ(f.panel->lookup(VisualComponent::hrzScroller), nullptr);
    EXPECT_EQ(f.panel->lookup(Key("CompositeTest::nobody")), nullptr);
}

TEST(Composite, RemoveDetachAndCanClose) {
    Fixture f;
    // An empty composite can close, and detaching it reports 0.
    EXPECT_EQ(f.panel->canClose(), 1);
    EXPECT_EQ(f.panel->detach(), 0);

    Box* a = f.add("a", {0, 0, 500, 1000});
    Box* b = f.add("b", {500, 0, 1000, 1000});
    Box* c = f.add("c", {0, 0, 1000, 500});
    f.panel->layout(Rect(0, 0, 400, 200), 1);
    b->closes = 0;
    f.log.clear();
    // The composite cannot close if any one of its children refuses.
    EXPECT_EQ(f.panel->canClose(), 0);

    Ref<Box> stranger(new Box("stranger", f.log));
    f.panel->removeChild(stranger.get());
    EXPECT_TRUE(f.log.empty());
    EXPECT_TRUE(f.outer.calls.empty()) << "removing a stranger repaints nothing";

    // Keeps a reference to b across its removal, so b is still valid afterward.
    Ref<Box> kept(b);
    f.panel->removeChild(b);
    EXPECT_EQ(f.log, (std::vector<std::string>{"b detach"}));
    // Removing b detaches it and invalidates its rectangle. Its share of 500..1000 by 0..1000 in
    // 400 by 200 is 200,0,400,200.
    EXPECT_EQ(f.outer.calls, (std::vector<std::string>{"invalidate 200,0,400,200"}));
    ASSERT_EQ(f.panel->childCount(), 2);
    EXPECT_EQ(f.panel->childAt(0), a);
    EXPECT_EQ(f.panel->childAt(1), c);
    EXPECT_EQ(f.panel->canClose(), 1);

    f.log.clear();
    // Returns 2, the number of children left, and detaches them in order.
    EXPECT_EQ(f.panel->detach(), 2);
    EXPECT_EQ(f.log, (std::vector<std::string>{"a detach", "c detach"}));
}
