// What the control tests share: a hidden frame window whose menu is a stub
// handler, and the surroundings of the controls under test (the frame at
// (0, 0), measuring with the dialog font on a memory context).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <set>
#include <vector>

#include "Command.h"
#include "Container.h"
#include "ContainerWindow.h"
#include "Event.h"
#include "Ref.h"
#include "VisualComponent.h"
#include "Watchdog.h"
#include "WinGC.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"

namespace controlstest {

using framework::Object;
using framework::Point;
using framework::Ref;
using Rect = framework::Rectangle;

class StubHandler : public framework::Command {
public:
    std::vector<int> performed;
    std::set<int> selected;  // Menu::selection's chosen ids
    std::function<void()> onPerform;  // runs inside each perform
    int perform(int id, Object*) override {
        performed.push_back(id);
        if (onPerform) onPerform();
        return 1;
    }
    int canPerform(int, Object*) override { return 1; }
    int accepts(int) override { return 1; }
    int isSelected(int id) override { return selected.count(id) ? 1 : 0; }
};

class Surroundings : public framework::Container {
public:
    Object* frame = nullptr;
    HDC dc = nullptr;
    Point at;  // the screen position of the surroundings' (0, 0)
    Point extent() override { return Point(400, 300); }
    Point origin() override { return at; }
    Object* window() override { return frame; }
    framework::GC* graphicsContext() override { return new framework::WinGC(dc, nullptr); }
    int isOpen() override { return 1; }
    void scroll(const Rect&, Point) override {}
    void validate(const Rect&) override {}
    int invalidate(const Rect&) override { return 1; }
    void flush() override {}
    void passAspect(const framework::Key&) override {}
};

struct ControlFixture : ::testing::Test {
    void SetUp() override {
        desktop = framework::WinScreenDesktop::create();
        framework::Desktop::install(desktop);
        frame = framework::ContainerWindow::create(nullptr, desktop);
        handler = new StubHandler;
        frame->setMenu(handler.get());
        outer.frame = frame.get();
        outer.dc = CreateCompatibleDC(nullptr);
        SelectObject(outer.dc, GetStockObject(DEFAULT_GUI_FONT));
    }
    void TearDown() override {
        for (auto& held : widgets) held->setContainer(nullptr);
        widgets.clear();
        frame.release();
        DeleteDC(outer.dc);
        framework::Event::Dispatcher::current()->removeHooksOf(desktop);
        framework::Desktop::install(nullptr);
        frameworktest::drainQueue();
    }
    // Keeps `widget` until the test ends and places it in the surroundings.
    template <class Widget>
    Widget* hold(Widget* widget) {
        EXPECT_NE(widget, nullptr);
        if (!widget) return nullptr;
        widgets.emplace_back(widget);
        widget->setContainer(&outer);
        return widget;
    }
    HWND frameWindow() const {
        return framework::lookupAs<framework::WinWindow>(frame.get(), framework::WinWindow::access)->handle();
    }
    // A control's notification, as the control would send it to its parent.
    void notify(HWND control, int code) {
        SendMessageA(frameWindow(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                     reinterpret_cast<LPARAM>(control));
    }
    static std::string text(HWND window) {
        char buffer[256] = "";
        GetWindowTextA(window, buffer, sizeof buffer);
        return buffer;
    }

    framework::WinScreenDesktop* desktop = nullptr;
    Ref<framework::ContainerWindow> frame;
    Ref<StubHandler> handler;
    Surroundings outer;
    std::vector<Ref<framework::VisualComponent>> widgets;
};

}  // namespace controlstest
