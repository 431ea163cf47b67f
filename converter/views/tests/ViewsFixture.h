// The views' test bench: the core's queue bench (a converter application with
// a real model, a fake queue worker, the user-interface call queue on the
// test's thread, raw files in a scratch folder, message boxes recorded, a
// watchdog) plus the program's loader for the string table, a context on a
// DIB section with a fixed font, and a container that is "on screen".
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "Container.h"
#include "ContainerWindow.h"
#include "Desktop.h"
#include "DibCanvas.h"
#include "PanelTestSupport.h"
#include "Event.h"
#include "QueueFixture.h"
#include "WinGC.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"

namespace converter::views::test {

using toolkittest::Rect;
using framework::Point;

// The toolkit tests' fixed font: text 7 pixels a byte, 13 a line (ascent 10,
// descent 3; the list adds its 3 pixels); notes every text drawn.
using toolkittest::FixedFontGC;
using toolkittest::Shown;

// The surroundings of a component: an extent, a window and contexts with the
// fixed font on `dc`.
class ScreenContainer : public framework::Container {
public:
    ScreenContainer(Point size, HDC dc) : size_(size), dc_(dc) {}
    Point extent() override { return size_; }
    Point origin() override { return Point(); }
    framework::Object* window() override { return &shown_; }
    framework::GC* graphicsContext() override { return new FixedFontGC(dc_); }
    int isOpen() override { return 1; }
    void scroll(const Rect&, Point) override {}
    void validate(const Rect&) override {}
    int invalidate(const Rect&) override { return 1; }
    void flush() override {}
    void setSize(Point size) { size_ = size; }

private:
    Point size_;
    HDC dc_;
    Shown shown_;
};

// A frame window of the test's own: the native windows the views make are
// its children.
struct FrameWindow {
    FrameWindow() : desktop(framework::WinScreenDesktop::create()) {
        framework::Desktop::install(desktop);
        window = framework::ContainerWindow::create(nullptr, desktop);
        handle = framework::lookupAs<framework::WinWindow>(window.get(), framework::WinWindow::access)->handle();
    }
    ~FrameWindow() {
        if (IsWindow(handle)) DestroyWindow(handle);
        window.release();
        framework::Event::Dispatcher::current()->removeHooksOf(desktop);
        framework::Desktop::install(nullptr);
    }
    framework::WinScreenDesktop* desktop;
    framework::Ref<framework::ContainerWindow> window;
    HWND handle = nullptr;
};

class ViewsTest : public converter::test::QueueTest {
public:
    ViewsTest() { new framework::WinLoader(GetModuleHandleA(nullptr)); }
};

}  // namespace converter::views::test
