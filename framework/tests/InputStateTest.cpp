// The input state: the button exchange and arrow table over scripted physical
// input, events measuring from their component's container, and the queue
// flush against the real message queue.
#include <gtest/gtest.h>
#include <windows.h>

#include "Container.h"
#include "Event.h"
#include "Ref.h"
#include "ScriptedInput.h"
#include "VisualComponent.h"

using namespace framework;
using frameworktest::installTestDesktop;
using frameworktest::ScriptedInputState;

namespace {

// A container whose origin is the public field at, (100,50) by default, so event coordinates can
// be checked against a known offset. Its other members only satisfy the interface.
class OriginContainer : public Container {
public:
    Point extent() override { return {200, 100}; }
    Point origin() override { return at; }
    Object* window() override { return nullptr; }
    GC* graphicsContext() override { return nullptr; }
    int isOpen() override { return 1; }
    void scroll(const framework::Rectangle&, Point) override {}
    void validate(const framework::Rectangle&) override {}
    int invalidate(const framework::Rectangle&) override { return 0; }
    void flush() override {}
    Point at{100, 50};
};

// A component that draws nothing; it only gives an Event a container to measure from.
class Plain : public VisualComponent {
public:
    void draw(GC&) override {}
    bool drawBackground(GC&) override { return false; }
};

}  // namespace

TEST(InputState, SwappedButtonsMakeThePhysicalRightButtonTheLeftOne) {
    ScriptedInputState input;
    // press records the physical key. With swapped set, leftButton reports the physical right
    // button and rightButton the left one.
    input.press(VK_RBUTTON);
    EXPECT_FALSE(input.leftButton());
    EXPECT_TRUE(input.rightButton());
    input.swapped = 1;
    EXPECT_TRUE(input.leftButton());
    EXPECT_FALSE(input.rightButton());
}

TEST(InputState, ArrowDirectionTable) {
    // Opposite arrows cancel on their axis. Up is -y and down is +y, so up, down and left together
    // give (-1,0).
    struct Case {
        std::set<int> keys;
        Point expected;
    } cases[] = {
        {{}, {0, 0}},
        {{VK_LEFT, VK_RIGHT}, {0, 0}},
        {{VK_UP}, {0, -1}},
        {{VK_DOWN}, {0, 1}},
        {{VK_LEFT}, {-1, 0}},
        {{VK_RIGHT, VK_DOWN}, {1, 1}},
        {{VK_UP, VK_DOWN, VK_LEFT}, {-1, 0}},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh state, so keys from one case never carry into the next.
        ScriptedInputState input;
        input.down = c.keys;
        const Point d = input.arrowDirection();
        EXPECT_EQ(d.x, c.expected.x) << c.keys.size();
        EXPECT_EQ(d.y, c.expected.y) << c.keys.size();
    }
}

TEST(InputState, EventMeasuresFromItsContainerAndForwardsTheRest) {
    // The test desktop supplies a scripted input state. Desktop::install(nullptr) at the end
    // removes it so later tests do not see it.
    auto* desktop = installTestDesktop();
    ScriptedInputState* input = desktop->scripted();
    input->pointer = {130, 70};
    input->clock = 777;
    input->doubleClick = 321;
    input->press(VK_SHIFT);

    OriginContainer container;
    Ref<Plain> component(new Plain);
    component->setContainer(&container);
    Event event(component.get());
    EXPECT_EQ(event.origin(), Point(100, 50));
    // Pointer (130,70) minus the container origin (100,50) gives (30,20).
    EXPECT_EQ(event.cursorPosition(), Point(30, 20));
    // Nothing is cached: the next reading follows the pointer.
    input->pointer = {140, 90};
    // (140,90) - (100,50) = (40,40).
    EXPECT_EQ(event.cursorPosition(), Point(40, 40));
    EXPECT_TRUE(event.shift());
    EXPECT_FALSE(event.control());
    // tickCount and doubleClickTime pass the scripted clock and doubleClick values through
    // unchanged.
    EXPECT_EQ(event.tickCount(), 777u);
    EXPECT_EQ(event.doubleClickTime(), 321u);

    // Without a container the event measures from (0,0).
    Event loose(nullptr);
    EXPECT_EQ(loose.cursorPosition(), Point(140, 90));

    // The cursor is kept by the event itself, counted.
    Ref<Cursor> cursor(new Cursor(nullptr));
    // Setting the cursor raises its count from 1 to 2, and clearing it drops the count back to 1.
    // The input state's cursor stays null throughout.
    event.setCursor(cursor.get());
    EXPECT_EQ(cursor->referenceCount(), 2);
    EXPECT_EQ(input->cursor(), nullptr);
    event.setCursor(nullptr);
    EXPECT_EQ(cursor->referenceCount(), 1);
    Desktop::install(nullptr);
}

TEST(InputState, DesktopInputCanBeReplaced) {
    auto* desktop = installTestDesktop();
    Ref<ScriptedInputState> replacement(new ScriptedInputState);
    replacement->pointer = {5, 6};
    // After the swap, even an event with no component reads the replacement's pointer.
    desktop->setInputState(replacement.get());
    EXPECT_EQ(desktop->inputState(), replacement.get());
    EXPECT_EQ(Event(nullptr).cursorPosition(), Point(5, 6));
    Desktop::install(nullptr);
}

TEST(InputState, FlushInputDropsMouseAndKeysButKeepsApplicationMessages) {
    // A real window gives the posted mouse and key messages a target in this thread's queue.
    HWND window = CreateWindowExA(0, "STATIC", "flush", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    MSG msg;
    // Emptying the queue first makes sure that only the messages posted below are counted
    // afterwards.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    PostMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    PostMessageA(window, WM_KEYDOWN, 'A', 0);
    PostMessageA(window, WM_CHAR, 'a', 0);
    PostMessageA(window, WM_APP + 7, 1, 2);
    // A thread message has no window; it checks that flushInput keeps those as well.
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 3, 0, 0);

    ScriptedInputState input;
    // flushInput returns 0 here. Afterwards, client and non-client mouse messages and key and
    // character messages are gone, while WM_APP and WM_USER messages remain.
    EXPECT_EQ(input.flushInput(), 0);
    std::set<UINT> left;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) left.insert(msg.message);
    EXPECT_EQ(left.count(WM_LBUTTONDOWN), 0u);
    EXPECT_EQ(left.count(WM_LBUTTONUP), 0u);
    EXPECT_EQ(left.count(WM_NCLBUTTONDOWN), 0u);
    EXPECT_EQ(left.count(WM_KEYDOWN), 0u);
    EXPECT_EQ(left.count(WM_CHAR), 0u);
    EXPECT_EQ(left.count(WM_APP + 7), 1u);
    EXPECT_EQ(left.count(WM_USER + 3), 1u);
    DestroyWindow(window);
}
