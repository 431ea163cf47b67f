// Controllers and controller holders against a scripted input state: the
// double-click wait, the tracking loop (which must not keep the processor
// busy), and the holder's cursor and default controller.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "Controller.h"
#include "ControllerHolder.h"
#include "Cursor.h"
#include "Ref.h"
#include "ButtonWatchdog.h"
#include "ScriptedInput.h"

using framework::Container;
using framework::ControllerHolder;
using framework::Cursor;
using framework::Event;
using framework::GC;
using framework::Object;
using framework::Point;
using framework::Ref;
using framework::VisualComponent;
using framework::waitCursor;
using frameworktest::ButtonWatchdog;
using frameworktest::ScriptedInputState;
using frameworktest::TestDesktop;

namespace {

// A controller that records the steps of its drags.
class Dragger : public framework::Controller {
public:
    // Each dragger keeps a reference to the fixture's scripted input so that a move can release
    // the button. That input must outlive the dragger.
    explicit Dragger(ScriptedInputState& input) : framework::Controller(new Event(nullptr)), input_(input) {}
    void trackBegin() override { log.push_back("begin"); }
    void trackMove() override {
        log.push_back("move");
        // Records the priority class while tracking is under way. The throwing test expects
        // HIGH_PRIORITY_CLASS here, then expects the earlier class once track() has left.
        priorityDuringMove = GetPriorityClass(GetCurrentProcess());
        // Posts a click to the given window on every move. The throwing test then checks that no
        // such click is left in the queue after track() ends.
        if (clickWhileMoving) PostMessageA(clickWhileMoving, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        // The && short-circuits, so moves is counted here only when throwAt is set. With throwAt =
        // 2, the second move throws 5 before any "end" is logged.
        if (throwAt && ++moves == throwAt) throw 5;
        // With releaseAfter = 3, the third move lifts the left button. The tracking loop then sees
        // it up and calls trackEnd, giving begin, move, move, move, end.
        if (releaseAfter && ++moves == releaseAfter) input_.releaseKey(VK_LBUTTON);
    }
    int trackEnd() override {
        log.push_back("end");
        // track() passes this value back to its caller, and the test expects 42.
        return 42;
    }

    std::vector<std::string> log;
    // Zero turns the release off. A positive n lifts the button on the n-th move.
    int releaseAfter = 0;
    // Zero turns throwing off. A positive n throws the int 5 on the n-th move.
    int throwAt = 0;
    int moves = 0;
    DWORD priorityDuringMove = 0;
    // When this is null, moves post nothing.
    HWND clickWhileMoving = nullptr;

private:
    ScriptedInputState& input_;
};

struct ControllerFixture : ::testing::Test {
    void SetUp() override {
        // Every test gets a new test desktop, and input points at that desktop's scripted state.
        desktop = frameworktest::installTestDesktop();
        input = desktop->scripted();
    }
    TestDesktop* desktop = nullptr;
    ScriptedInputState* input = nullptr;
};

}  // namespace

// The suite's fixture: a fresh test desktop with scripted input.
using Controller = ControllerFixture;

// Scripted clock: every reading of the time advances it by 20 ms; the first
// click was at 1000 at (100,100) with a double-click time of 500.
TEST_F(Controller, DoubleClickTable) {
    using Pointer = std::function<Point(unsigned long clock)>;
    using Button = std::function<bool(unsigned long clock)>;
    // The pointer stays on the first click's spot for the whole wait.
    const Pointer still = [](unsigned long) { return Point(100, 100); };
    // The button goes down 100 ms after the first click at 1000, well inside the 500 ms
    // double-click time.
    const Button secondClick = [](unsigned long t) { return t >= 1100; };
    auto movedBy = [](int dx, int dy) {
        // The pointer jumps at 1040, before the second press at 1100, so the second click lands on
        // the moved spot. Offsets -4 and +3 still count as the same spot, while -5 and +4 do not.
        return Pointer([dx, dy](unsigned long t) { return t >= 1040 ? Point(100 + dx, 100 + dy) : Point(100, 100); });
    };
    const struct {
        const char* name;
        unsigned long now;
        Pointer pointer;
        Button down;
        int expected;
    } cases[] = {
        {"a second click in time", 1000, still, secondClick, 1},
        {"the time has already passed", 1500, still, [](unsigned long) { return true; }, 0},
        {"no second click", 1000, still, [](unsigned long) { return false; }, 0},
        {"a press still held from the first click", 1000, still, [](unsigned long) { return true; }, 0},
        {"held, released, pressed again", 1000, still, [](unsigned long t) { return t < 1060 || t >= 1200; }, 1},
        {"5 to the left leaves the square", 1000, movedBy(-5, 0), secondClick, 0},
        {"5 up leaves the square", 1000, movedBy(0, -5), secondClick, 0},
        {"4 to the right leaves the square", 1000, movedBy(4, 0), secondClick, 0},
        {"4 down leaves the square", 1000, movedBy(0, 4), secondClick, 0},
        {"4 left and up stays inside", 1000, movedBy(-4, -4), secondClick, 1},
        {"3 right and down stays inside", 1000, movedBy(3, 3), secondClick, 1},
    };
    // A single controller serves every case, because each iteration resets the clock and the
    // script.
    Ref<framework::Controller> controller(framework::Controller::create());
    for (const auto& c : cases) {
        // now is the clock at the start of the wait. At 1500 the 500 ms window after the click at
        // 1000 has already run out, so the answer is 0.
        input->clock = c.now;
        input->clockStep = 20;
        input->flushes = 0;
        // The script sets pointer and button from the scripted clock. It captures c by reference,
        // so it is valid only within this iteration.
        input->script = [&c](ScriptedInputState& s, int) {
            s.pointer = c.pointer(s.clock);
            // In the "held, released, pressed again" case the button is down until 1060, up from
            // 1060 to 1199 and down again from 1200. The press that counts needs that release
            // first.
            if (c.down(s.clock))
                s.press(VK_LBUTTON);
            else
                s.releaseKey(VK_LBUTTON);
        };
        // The arguments are the first click's time and position. The result is 1 for a double
        // click and 0 otherwise.
        EXPECT_EQ(controller->waitDoubleClickAt(1000, Point(100, 100)), c.expected) << c.name;
        // A double click flushes the queued input exactly once, and a failed wait flushes none.
        EXPECT_EQ(input->flushes, c.expected) << c.name << ": a double click takes the queued input";
    }
    // The script captured the loop's c by reference, so it must not outlive the loop.
    input->script = nullptr;
}

TEST_F(Controller, TrackCallsBeginEveryMoveAndEndWhileTheButtonIsHeld) {
    Ref<Dragger> dragger(new Dragger(*input));
    dragger->releaseAfter = 3;
    // The button must already be down, because track() keeps looping only while it is held.
    input->press(VK_LBUTTON);
    ButtonWatchdog watchdog(*input);
    const DWORD before = GetPriorityClass(GetCurrentProcess());
    EXPECT_EQ(dragger->track(), 42);
    EXPECT_EQ(dragger->log, (std::vector<std::string>{"begin", "move", "move", "move", "end"}));
    // Whatever priority track() raises during a drag is back to its old class when it returns.
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), before);
}

TEST_F(Controller, AThrowingMoveStillEndsTheBusyScope) {
    // A small hidden popup window receives the clicks posted during the drag.
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Ref<Dragger> dragger(new Dragger(*input));
    dragger->throwAt = 2;
    dragger->clickWhileMoving = window;
    input->press(VK_LBUTTON);
    ButtonWatchdog watchdog(*input);
    const DWORD before = GetPriorityClass(GetCurrentProcess());
    // The inner catch checks the code and rethrows it, so EXPECT_THROW still sees an int leaving
    // track().
    EXPECT_THROW(
        try { dragger->track(); } catch (int code) {
            EXPECT_EQ(code, 5);
            throw;
        },
        int);
    // The second move threw, so trackEnd never ran.
    EXPECT_EQ(dragger->log, (std::vector<std::string>{"begin", "move", "move"}));
    EXPECT_EQ(dragger->priorityDuringMove, static_cast<DWORD>(HIGH_PRIORITY_CLASS));
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), before) << "the priority class came back";
    MSG msg;
    // PM_REMOVE keeps the queue empty whatever happens. The expectation is that track() discarded
    // the click before the throw left it.
    EXPECT_FALSE(PeekMessageA(&msg, window, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE))
        << "the click queued during the drag was thrown away";
    // No mouse capture remains after the throw.
    EXPECT_EQ(GetCapture(), nullptr);
    // The button is released before the window goes, so no pressed state outlives the test.
    input->releaseKey(VK_LBUTTON);
    DestroyWindow(window);
}

TEST_F(Controller, TrackingWaitsForInputInsteadOfSpinning) {
    Ref<Dragger> dragger(new Dragger(*input));
    input->press(VK_LBUTTON);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    // The button is held for 400 ms of real time, and no input arrives
    // meanwhile: every step of the loop waits out its pause, so a slower
    // machine only makes fewer steps, while a loop that spins makes thousands.
    input->script = [&](ScriptedInputState& s, int) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        // The button is released from the script only once 400 ms of real time have passed since
        // start.
        if ((now.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart >= 400) s.releaseKey(VK_LBUTTON);
    };
    ButtonWatchdog watchdog(*input);
    dragger->track();
    QueryPerformanceCounter(&end);
    // The wall time comes from performance counter ticks scaled to milliseconds.
    const auto wallMs = static_cast<std::size_t>((end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart);
    const auto moves = static_cast<std::size_t>(std::count(dragger->log.begin(), dragger->log.end(), "move"));
    ASSERT_GE(wallMs, 400u);
    // At most one step per 10 ms pause, with room for pauses cut to half.
    EXPECT_LE(moves, wallMs / 5 + 5) << moves << " steps in " << wallMs << " ms";
    // More than three moves shows that the loop really ran during the hold.
    EXPECT_GT(moves, 3u);
    // The script refers to the local start, so it is cleared before the test returns.
    input->script = nullptr;
}

// A holder over (300,200)-(400,250) on the screen, with a default controller.
class Holder : public ControllerHolder {
public:
    void draw(GC&) override {}
    bool drawBackground(GC&) override { return false; }
    framework::Controller* createController() override {
        // made counts how often the holder asked for its default controller.
        ++made;
        return framework::Controller::create();
    }
    int made = 0;
};

// The container's origin is (300,200) and its extent (100,50), so the holder covers x 300..399 and
// y 200..249 on the screen. It has no window and no graphics context.
class PlacedContainer : public Container {
public:
    Point extent() override { return {100, 50}; }
    Point origin() override { return {300, 200}; }
    Object* window() override { return nullptr; }
    GC* graphicsContext() override { return nullptr; }
    int isOpen() override { return 1; }
    void scroll(const framework::Rectangle&, Point) override {}
    void validate(const framework::Rectangle&) override {}
    int invalidate(const framework::Rectangle&) override { return 0; }
    void flush() override {}
};

TEST_F(Controller, AttachingMakesTheDefaultControllerOnce) {
    Ref<Holder> holder(new Holder);
    EXPECT_EQ(holder->lookup(VisualComponent::waitingController), nullptr);
    PlacedContainer container;
    holder->setContainer(&container);
    // Attaching to the same container a second time must not make a second default controller.
    holder->setContainer(&container);
    EXPECT_EQ(holder->made, 1);
    ASSERT_NE(holder->controller(), nullptr);
    // Once attached, the default controller is the one lookup gives for waitingController. The
    // holder gives no scrollers.
    EXPECT_EQ(holder->lookup(VisualComponent::waitingController), holder->controller());
    EXPECT_EQ(holder->lookup(VisualComponent::hrzScroller), nullptr);
    EXPECT_EQ(holder->lookup(VisualComponent::verScroller), nullptr);
}

TEST_F(Controller, SettingAControllerShowsItsCursorWhenThePointerIsOver) {
    Ref<Holder> holder(new Holder);
    PlacedContainer container;
    holder->setContainer(&container);
    Ref<framework::Controller> controller(framework::Controller::create());
    Ref<Cursor> wait(waitCursor());
    controller->setCursor(wait.get());
    // This is the shared system arrow, so every load gives the same handle to compare against.
    HCURSOR arrow = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));

    const struct {
        const char* name;
        Point pointer;
        HCURSOR expected;
    } cases[] = {
        {"over the component", {320, 210}, static_cast<HCURSOR>(wait->handle())},
        {"the same controller again", {399, 249}, static_cast<HCURSOR>(wait->handle())},
        {"outside the component", {400, 210}, arrow},
    };
    for (const auto& c : cases) {
        input->pointer = c.pointer;
        // The cursor is reset to the arrow each time, so any wait cursor seen afterwards was set
        // by setController.
        SetCursor(arrow);
        holder->setController(controller.get());
        EXPECT_EQ(GetCursor(), c.expected) << c.name;
        EXPECT_EQ(holder->controller(), controller.get());
    }

    // A controller without a cursor shows the arrow.
    input->pointer = Point(320, 210);
    // The wait cursor starts out showing, so the arrow seen afterwards proves that a controller
    // without a cursor replaced it.
    SetCursor(static_cast<HCURSOR>(wait->handle()));
    Ref<framework::Controller> plain(framework::Controller::create());
    holder->setController(plain.get());
    EXPECT_EQ(GetCursor(), arrow);
}
