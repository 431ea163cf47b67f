// Command widgets in a hidden frame window whose menu is a stub handler:
// the state follows the handler and the container, commands are performed
// once, thrown codes are reported, and the window may go away mid-command.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <set>
#include <vector>

#include "Application.h"
#include "Command.h"
#include "CommandWidget.h"
#include "Container.h"
#include "ContainerWindow.h"
#include "Event.h"
#include "Ref.h"
#include "Watchdog.h"
#include "WinScreenDesktop.h"

using framework::ContainerWindow;
using framework::Object;
using framework::Point;
using framework::Ref;
using Rect = framework::Rectangle;

namespace {

// Stands in as the frame's menu: canPerform answers 1 only for ids in performable, and perform
// records every id before anything else runs.
class StubHandler : public framework::Command {
public:
    std::set<int> performable;
    std::vector<int> performed;
    int throwOnPerform = 0;
    std::function<void()> during;  // run inside perform
    int perform(int id, Object*) override {
        performed.push_back(id);
        // Runs before the throw, so a test can act inside the command whether or not it then
        // fails.
        if (during) during();
        // A nonzero throwOnPerform is thrown as a plain int after the id is recorded, so failed
        // commands still appear in performed.
        if (throwOnPerform) throw throwOnPerform;
        return 1;
    }
    int canPerform(int id, Object*) override { return performable.count(id) ? 1 : 0; }
    int accepts(int) override { return 1; }
};

// The tests create one on the stack and expect the codes thrown out of a command to be collected
// in errors.
class RecordingApplication : public framework::Application {
public:
    void reportError(int code) override { errors.push_back(code); }
    std::vector<int> errors;
};

// The widget's surroundings: the frame window, open or not.
class Surroundings : public framework::Container {
public:
    // What window() hands to the widget; SetUp points it at the fixture's frame, whose menu is the
    // stub handler.
    Object* frame = nullptr;
    // Returned by isOpen; tests set it to 0 to close the container while the handler still accepts
    // the command.
    int open = 1;
    Point extent() override { return Point(100, 20); }
    Point origin() override { return Point(); }
    Object* window() override { return frame; }
    framework::GC* graphicsContext() override { return nullptr; }
    int isOpen() override { return open; }
    void scroll(const Rect&, Point) override {}
    void validate(const Rect&) override {}
    int invalidate(const Rect&) override { return 1; }
    void flush() override {}
    void passAspect(const framework::Key&) override {}
};

// Counts redisplay calls, so a test can tell a real state change from a repeated answer, and flags
// its own destruction through destroyed.
class Widget : public toolkit::CommandWidget {
public:
    int redraws = 0;
    bool* destroyed = nullptr;
    ~Widget() override {
        if (destroyed) *destroyed = true;
    }
    void redisplay() override { ++redraws; }
};

struct CommandWidgets : ::testing::Test {
    // The desktop is installed before the frame is created on it, and outer's frame is set only
    // after the handler is the frame's menu.
    void SetUp() override {
        desktop = framework::WinScreenDesktop::create();
        framework::Desktop::install(desktop);
        frame = ContainerWindow::create(nullptr, desktop);
        handler = new StubHandler;
        frame->setMenu(handler.get());
        outer.frame = frame.get();
        widget = new Widget;
        widget->setCommandId(40);
    }
    void TearDown() override {
        // The widget is detached from outer before its reference is dropped, then the desktop's
        // event hooks are removed before the desktop is uninstalled.
        widget->setContainer(nullptr);
        widget.release();
        frame.release();
        framework::Event::Dispatcher::current()->removeHooksOf(desktop);
        framework::Desktop::install(nullptr);
        frameworktest::drainQueue();
    }
    framework::WinScreenDesktop* desktop = nullptr;
    Ref<ContainerWindow> frame;
    Ref<StubHandler> handler;
    // A plain member, not reference-counted; the widget is given its address by setContainer.
    Surroundings outer;
    Ref<Widget> widget;
};

}  // namespace

TEST_F(CommandWidgets, StateFollowsTheHandlerOnActivationAndTheStateAspect) {
    EXPECT_EQ(widget->isOpen(), 0) << "no container yet";
    EXPECT_EQ(widget->labelId(), -1);
    widget->setContainer(&outer);
    // The handler's performable set is empty, so the state stays 0, as before, and nothing is
    // redrawn.
    widget->activate(1);
    EXPECT_EQ(widget->isOpen(), 0) << "the handler refuses 40";
    EXPECT_EQ(widget->redraws, 0);

    handler->performable.insert(40);
    // Re-asks the handler: the answer goes from 0 to 1, which redraws once.
    widget->changed(toolkit::CommandWidget::state);
    EXPECT_EQ(widget->isOpen(), 1);
    EXPECT_EQ(widget->redraws, 1);
    widget->changed(toolkit::CommandWidget::state);
    EXPECT_EQ(widget->redraws, 1) << "the same answer redraws nothing";

    outer.open = 0;
    // The handler still accepts 40, but a closed container alone turns the state to 0, the second
    // redraw.
    widget->activate(1);
    EXPECT_EQ(widget->isOpen(), 0) << "a closed container";
    EXPECT_EQ(widget->redraws, 2);

    outer.open = 1;
    frame->setMenu(nullptr);
    widget->changed(toolkit::CommandWidget::state);
    EXPECT_EQ(widget->isOpen(), 0) << "no handler";
}

TEST_F(CommandWidgets, ExecuteSendsTheCommandIdAndThrownCodesAreReported) {
    RecordingApplication application;
    widget->setContainer(&outer);
    // execute sends the widget's own command id, set to 40 in SetUp.
    widget->execute();
    EXPECT_EQ(handler->performed, std::vector<int>{40});
    EXPECT_EQ(widget->sendCommand(41), 1);
    EXPECT_EQ(handler->performed, (std::vector<int>{40, 41}));
    EXPECT_TRUE(application.errors.empty());

    // The thrown code makes sendCommand answer 0 and reach the application's error report; the
    // widget must not be left busy.
    handler->throwOnPerform = -6004;
    EXPECT_EQ(widget->sendCommand(40), 0);
    EXPECT_EQ(application.errors, std::vector<int>{-6004});
    EXPECT_EQ(widget->busy(), 0) << "usable again";

    handler->throwOnPerform = 0;
    EXPECT_EQ(widget->sendCommand(42), 1);
    EXPECT_EQ(handler->performed.back(), 42);

    // Without a container there is no window and so no handler; the answer is still 1 and nothing
    // new is recorded.
    widget->setContainer(nullptr);
    EXPECT_EQ(widget->sendCommand(43), 1) << "nothing to perform through";
    EXPECT_EQ(handler->performed.back(), 42);
}

TEST_F(CommandWidgets, AClickPumpedInsideTheCommandIsIgnored) {
    frameworktest::Watchdog watchdog(10);
    widget->setContainer(&outer);
    // The command runs a message loop in which the widget is clicked again.
    HWND target = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(target, nullptr);
    int nested = -1;
    handler->during = [&] {
        // Only the outer perform pumps; the nested send must not start another round.
        if (nested != -1) return;
        EXPECT_EQ(widget->busy(), 1);
        PostMessageA(target, WM_NULL, 0, 0);
        MSG msg;
        if (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            DispatchMessageA(&msg);
            nested = widget->sendCommand(40);
        }
    };
    EXPECT_EQ(widget->sendCommand(40), 1);
    EXPECT_EQ(nested, 1) << "ignored, not failed";
    // The nested send answered 1 but never reached the handler.
    EXPECT_EQ(handler->performed, std::vector<int>{40});
    DestroyWindow(target);
}

TEST_F(CommandWidgets, TheWindowAndWidgetOutliveTheirRelease) {
    RecordingApplication application;
    widget->setContainer(&outer);
    bool destroyed = false;
    widget->destroyed = &destroyed;
    // Kept because the widget's reference is dropped inside the command.
    Widget* raw = widget.get();
    handler->during = [&] {
        // The window closes: the frame and the widget lose their owners.
        frame.release();
        widget.release();
        EXPECT_FALSE(destroyed) << "held while the command runs";
        EXPECT_EQ(raw->busy(), 1);
        raw->setContainer(nullptr);
    };
    EXPECT_EQ(raw->sendCommand(40), 1);
    EXPECT_TRUE(destroyed) << "released when the command returned";
    EXPECT_TRUE(application.errors.empty());
    // A fresh widget, so TearDown's calls through widget have an object.
    widget = new Widget;  // for TearDown
}
