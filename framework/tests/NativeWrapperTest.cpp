// The native wrapper window: where its window is made, its scroll bars
// against a recording component's scrollers, the scroll codes, the layouts of
// WM_SIZE and the size-move loop, and the controllers under the pointer.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "ContainerWindow.h"
#include "Desktop.h"
#include "Dialog.h"
#include "EraseContextCheck.h"
#include "DialogItem.h"
#include "Event.h"
#include "RecordingRoot.h"
#include "Ref.h"
#include "Scroller.h"
#include "Watchdog.h"
#include "WinDialog.h"
#include "WinDialogItem.h"
#include "WinEdgeWidgetWrapper.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"

using namespace framework;
using frameworktest::RecordingController;
using frameworktest::RecordingRoot;

namespace {

// Logs each scroller action as a name and value, while its reads answer from the public fields
// that the tests set.
class RecordingScroller : public Scroller {
public:
    explicit RecordingScroller(std::vector<std::string>* log) : log_(log) {}
    int min = 0;
    int max = 0;
    int page = 1;
    int at = 0;

    int value() override { return at; }
    void setValue(int v) override { note("setValue", v); }
    int minimum() override { return min; }
    int maximum() override { return max; }
    void thumbTrack(int p) override { note("thumbTrack", p); }
    void thumbPosition(int p) override { note("thumbPosition", p); }
    void toMinimum() override { log_->push_back("toMinimum"); }
    void toMaximum() override { log_->push_back("toMaximum"); }
    void lineBy(int n) override { note("lineBy", n); }
    void pageBy(int n) override { note("pageBy", n); }
    // The page field serves as the step, and it becomes the bar's page size (100 in the scroll bar
    // test).
    int step() override { return page; }

private:
    void note(const char* what, int n) { log_->push_back(std::string(what) + " " + std::to_string(n)); }
    std::vector<std::string>* log_;
};

// A root whose scrollers are handed out while switched on.
class ScrollRoot : public RecordingRoot {
public:
    RecordingScroller horizontal{&log};
    RecordingScroller vertical{&log};
    bool hasHorizontal = false;
    bool hasVertical = false;
    // Scrollers are handed out only while switched on, so a test can make a scroller appear or
    // disappear. Every other key goes to RecordingRoot.
    void* lookup(const Key& key) override {
        if (key == VisualComponent::hrzScroller) return hasHorizontal ? static_cast<Scroller*>(&horizontal) : nullptr;
        if (key == VisualComponent::verScroller) return hasVertical ? static_cast<Scroller*>(&vertical) : nullptr;
        return RecordingRoot::lookup(key);
    }
};

// A shown frame window whose root is a native wrapper around a ScrollRoot.
struct Fixture {
    // The loader and desktop must exist before the window is made. The frame is sized to 300x200
    // and shown without activation. The root is then wrapped and set as the window's root, and
    // child holds the wrapper's window.
    Fixture() : desktop(WinScreenDesktop::create()) {
        new WinLoader(GetModuleHandleA(nullptr));
        Desktop::install(desktop);
        window = ContainerWindow::create(nullptr, desktop);
        frame = lookupAs<WinWindow>(window.get(), WinWindow::access)->handle();
        SetWindowPos(frame, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(frame, SW_SHOWNA);
        root = new ScrollRoot;
        wrapper = createNativeWrapper(root.get());
        window->setRoot(wrapper.get());
        child = wrapper->handle();
    }
    // The frame is destroyed only if it still exists. The dispatcher hooks of the desktop are
    // removed and the desktop is uninstalled, and draining the queue keeps stray messages out of
    // the next test.
    ~Fixture() {
        if (IsWindow(frame)) DestroyWindow(frame);
        wrapper.release();
        window.release();
        Event::Dispatcher::current()->removeHooksOf(desktop);
        Desktop::install(nullptr);
        frameworktest::drainQueue();
    }
    // Reads every field of the wrapper window's bar; which is SB_VERT or SB_HORZ.
    SCROLLINFO bar(int which) const {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        GetScrollInfo(child, which, &info);
        return info;
    }
    LONG style() const { return GetWindowLongA(child, GWL_STYLE); }

    WinScreenDesktop* desktop;
    Ref<ContainerWindow> window;
    HWND frame = nullptr;
    Ref<ScrollRoot> root;
    Ref<WinEdgeWidgetWrapper> wrapper;
    HWND child = nullptr;
};

// Has no frame window and answers no key.
class BareContainer : public Container {
public:
    Point extent() override { return Point(50, 50); }
    Point origin() override { return Point::zero; }
    Object* window() override { return nullptr; }
    GC* graphicsContext() override { return nullptr; }
    int isOpen() override { return 1; }
    void scroll(const framework::Rectangle&, Point) override {}
    void validate(const framework::Rectangle&) override {}
    int invalidate(const framework::Rectangle&) override { return 0; }
    void flush() override {}
};

}  // namespace

TEST(NativeWrapper, WindowIsAChildOfTheFrameTheWrapperItemOrTheLastFrame) {
    Fixture f;
    ASSERT_NE(f.child, nullptr);
    EXPECT_EQ(GetParent(f.child), f.frame);
    char name[32] = {};
    GetClassNameA(f.child, name, sizeof name);
    EXPECT_STREQ(name, "::Wrapper::");
    EXPECT_EQ(GetClassLongA(f.child, GCL_STYLE), CS_PARENTDC);
    EXPECT_EQ(f.style() & 0x54000000, 0x54000000);
    EXPECT_EQ(f.wrapper->lookup(EdgeWidgetWrapper::access), static_cast<EdgeWidgetWrapper*>(f.wrapper.get()));
    EXPECT_EQ(f.wrapper->lookup(VisualComponent::verScroller), nullptr);
    RECT client{};
    GetClientRect(f.frame, &client);
    // Before any layout, the wrapper's bounds cover the frame's whole client area.
    EXPECT_EQ(f.wrapper->bounds(), framework::Rectangle(0, 0, client.right, client.bottom));

    // Hosted by a dialog's wrapper item: a child of the item's control.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_UPDOWN_CLASS};
    // The up-down control class is registered before the dialog is opened from its resource.
    InitCommonControlsEx(&controls);
    Ref<Dialog> dialog(openDialogByName("CONTROLSAMPLE"));
    dialog->open();
    Ref<ScrollRoot> hosted(new ScrollRoot);
    Ref<WinEdgeWidgetWrapper> inItem(createNativeWrapper(hosted.get()));
    auto* item = lookupAs<WinWrapperItem>(dialog->item(106), WinWrapperItem::access);
    // Inside a wrapper item, the wrapper's window becomes a child of the item's control. The
    // component is detached again before the dialog closes.
    item->setComponent(inItem.get());
    ASSERT_NE(inItem->handle(), nullptr);
    EXPECT_EQ(GetParent(inItem->handle()), item->handle());
    item->setComponent(nullptr);
    inItem.release();
    dialog->close();

    // In a container without either: the last frame window made.
    Ref<ScrollRoot> loose(new ScrollRoot);
    Ref<WinEdgeWidgetWrapper> bare(createNativeWrapper(loose.get()));
    BareContainer container;
    bare->setContainer(&container);
    ASSERT_NE(bare->handle(), nullptr);
    // With neither a frame nor a wrapper item, the parent is the last frame window made. A null
    // component is refused with an int exception.
    EXPECT_EQ(GetParent(bare->handle()), WinScreenDesktop::lastFrameWindow()->handle());
    EXPECT_THROW(createNativeWrapper(nullptr), int);
}

TEST(NativeWrapper, LayoutPlacesTheWindowAndHitsReachTheComponentInsideIt) {
    Fixture f;
    f.root->log.clear();
    // The layout rectangle is in frame coordinates. The window rectangle is mapped from screen to
    // frame coordinates to compare with it, and the component receives a layout of the window's
    // client size with flag 1.
    f.wrapper->layout(framework::Rectangle(10, 20, 110, 90), 1);
    RECT placed{};
    GetWindowRect(f.child, &placed);
    MapWindowPoints(nullptr, f.frame, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(framework::Rectangle(placed.left, placed.top, placed.right, placed.bottom),
              framework::Rectangle(10, 20, 110, 90));
    EXPECT_EQ(f.wrapper->bounds(), framework::Rectangle(10, 20, 110, 90));
    RECT client{};
    GetClientRect(f.child, &client);
    ASSERT_FALSE(f.root->log.empty());
    EXPECT_EQ(f.root->log.back(), "layout " + std::to_string(client.right) + "x" + std::to_string(client.bottom) + " 1");

    f.root->log.clear();
    EXPECT_EQ(f.wrapper->hitTest(Point(15, 25)), static_cast<ComponentInterface*>(f.wrapper.get()))
        << "the component hits nothing: the wrapper";
    // A point is handed to the component in the window's coordinates: (15,25) minus the window's
    // corner (10,20) is (5,5). If the component hits nothing, the wrapper itself is the hit.
    EXPECT_EQ(f.root->log, std::vector<std::string>{"hitTest 5,5"});
    f.root->hit = f.root.get();
    EXPECT_EQ(f.wrapper->hitTest(Point(15, 25)), static_cast<ComponentInterface*>(f.root.get()));
    EXPECT_EQ(f.wrapper->hitTest(Point(5, 5)), nullptr) << "outside the window";

    // A disabled window is not open: its bars show nothing.
    f.root->hasVertical = true;
    f.root->vertical.max = 300;
    // A disabled window reports itself not open, so activate pushes no range to the bar and nMax
    // stays 0.
    EnableWindow(f.child, FALSE);
    EXPECT_EQ(f.wrapper->isOpen(), 0);
    f.wrapper->activate(1);
    EXPECT_EQ(f.bar(SB_VERT).nMax, 0);
}

TEST(NativeWrapper, ScrollBarsFollowTheComponentsScrollers) {
    Fixture f;
    // No vertical scroller (a range of 0): the bar stays, disabled.
    EXPECT_NE(f.style() & WS_VSCROLL, 0);
    EXPECT_EQ(f.style() & WS_HSCROLL, 0) << "no horizontal bar asked for";
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    GetScrollBarInfo(f.child, OBJID_VSCROLL, &info);
    EXPECT_NE(info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE, 0u);

    f.root->hasVertical = true;
    f.root->vertical.max = 300;
    f.root->vertical.page = 100;
    f.root->vertical.at = 20;
    // Passing the aspect pushes the scroller's state to the bar. The bar's maximum is the
    // scroller's maximum plus the page minus 1: 300 + 100 - 1 = 399, so a page can start at 300.
    // The position is 20.
    f.root->container()->passAspect(VisualComponent::verScroller);
    const SCROLLINFO vertical = f.bar(SB_VERT);
    EXPECT_EQ(vertical.nMin, 0);
    EXPECT_EQ(vertical.nMax, 399);
    EXPECT_EQ(vertical.nPage, 100u);
    EXPECT_EQ(vertical.nPos, 20);

    // setScrollBars switches the style bits to a horizontal bar only.
    f.wrapper->setScrollBars(1, 0);
    EXPECT_EQ(f.wrapper->hasHorzBar(), 1);
    EXPECT_EQ(f.wrapper->hasVertBar(), 0);
    EXPECT_NE(f.style() & WS_HSCROLL, 0);
    EXPECT_EQ(f.style() & WS_VSCROLL, 0);
}

TEST(NativeWrapper, ScrollCodesDriveTheScroller) {
    struct Case {
        UINT message;
        WORD code;
        WORD position;
        const char* call;  // null: nothing
    };
    const Case cases[] = {
        {WM_VSCROLL, SB_LINEUP, 0, "lineBy -1"},
        {WM_VSCROLL, SB_LINEDOWN, 0, "lineBy 1"},
        {WM_VSCROLL, SB_PAGEUP, 0, "pageBy -1"},
        {WM_VSCROLL, SB_PAGEDOWN, 0, "pageBy 1"},
        {WM_VSCROLL, SB_THUMBPOSITION, 120, "thumbPosition 120"},
        {WM_VSCROLL, SB_THUMBTRACK, 77, "thumbTrack 77"},
        {WM_VSCROLL, SB_TOP, 0, "toMinimum"},
        {WM_VSCROLL, SB_BOTTOM, 0, "toMaximum"},
        {WM_VSCROLL, SB_ENDSCROLL, 0, nullptr},
        {WM_HSCROLL, SB_LINEDOWN, 0, "lineBy 1"},
    };
    Fixture f;
    f.root->hasVertical = true;
    f.root->hasHorizontal = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        f.root->log.clear();
        // Each code makes exactly one scroller call, or none for SB_ENDSCROLL, and the message
        // returns 0. Line and page codes step by -1 or +1, and the thumb codes pass the position
        // word. WM_HSCROLL reaches the horizontal scroller, which shares the log.
        EXPECT_EQ(SendMessageA(f.child, c.message, MAKEWPARAM(c.code, c.position), 0), 0);
        EXPECT_EQ(f.root->log, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
    f.root->hasVertical = false;
    f.root->log.clear();
    // Without a vertical scroller, a vertical scroll message calls nothing.
    SendMessageA(f.child, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_TRUE(f.root->log.empty()) << "no scroller, nothing to drive";
}

TEST(NativeWrapper, SizeMessagesLayOutFinalOnlyWhenSettled) {
    Fixture f;
    f.root->setFlag(0);
    f.root->log.clear();
    SendMessageA(f.child, WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 80));
    SendMessageA(f.child, WM_SIZE, SIZE_RESTORED, MAKELPARAM(90, 70));
    EXPECT_EQ(f.wrapper->sizing(), 1);
    SendMessageA(f.child, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(f.wrapper->sizing(), 0);
    RECT client{};
    GetClientRect(f.child, &client);
    // The first WM_SIZE lays out with flag 1, and the second with flag 0 while sizing() is 1.
    // WM_EXITSIZEMOVE clears sizing and lays out once more at the real client size with flag 1.
    EXPECT_EQ(f.root->log, (std::vector<std::string>{"layout 100x80 1", "layout 90x70 0",
                                                     "layout " + std::to_string(client.right) + "x" +
                                                         std::to_string(client.bottom) + " 1"}));

    // A WM_SIZE inside another is dropped.
    Ref<ScrollRoot> inner(new ScrollRoot);
    Ref<WinEdgeWidgetWrapper> second(createNativeWrapper(inner.get()));
    BareContainer container;
    second->setContainer(&container);
    int guardSeen = -1;
    // The callback runs inside the outer WM_SIZE. It records the guard and sends a WM_SIZE to the
    // second wrapper, whose component must then receive no layout.
    f.root->onLayout = [&](const framework::Rectangle&, int) {
        guardSeen = WinEdgeWidgetWrapper::resizeGuard();
        SendMessageA(second->handle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(10, 10));
    };
    inner->log.clear();
    SendMessageA(f.child, WM_SIZE, SIZE_RESTORED, MAKELPARAM(60, 50));
    EXPECT_EQ(guardSeen, 1);
    EXPECT_TRUE(inner->log.empty());
    // The guard is back at 0 once the outer WM_SIZE is done.
    EXPECT_EQ(WinEdgeWidgetWrapper::resizeGuard(), 0);

    // A layout that throws does not leave the guard set.
    f.root->onLayout = [](const framework::Rectangle&, int) { throw 5; };
    SendMessageA(f.child, WM_SIZE, SIZE_RESTORED, MAKELPARAM(60, 50));
    // Even after the layout threw, the guard is 0 and the next WM_SIZE lays out normally.
    EXPECT_EQ(WinEdgeWidgetWrapper::resizeGuard(), 0);
    f.root->onLayout = nullptr;
    f.root->log.clear();
    SendMessageA(f.child, WM_SIZE, SIZE_RESTORED, MAKELPARAM(61, 51));
    EXPECT_EQ(f.root->log, std::vector<std::string>{"layout 61x51 0"});
}

TEST(NativeWrapper, PointerLeavesOneControllerBeforeEnteringTheNext) {
    Fixture f;
    std::vector<std::string> heard;
    Ref<RecordingRoot> first(new RecordingRoot);
    Ref<RecordingRoot> second(new RecordingRoot);
    for (RecordingRoot* part : {first.get(), second.get()}) {
        // Each controller's event measures from the root, which gives it the wrapper's client
        // coordinates.
        Ref<Event> event(new Event(f.root.get()));  // the wrapper's client coordinates
        part->controller = Ref<Controller>(new RecordingController(&heard, event.get()));
    }
    // For WM_SETCURSOR, the low word of lParam is the hit-test code and the high word is the mouse
    // message that caused it.
    const LPARAM move = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
    const auto words = [&] {  // the calls, without their points
        std::vector<std::string> names;
        for (const std::string& line : heard) names.push_back(line.substr(0, line.find(' ')));
        return names;
    };
    f.root->hit = first.get();
    // WM_SETCURSOR reports 1, meaning handled. Moving from the first part to the second gives the
    // first a move and then an exit before the second gets its move. The second's controller is
    // then the one under the pointer.
    EXPECT_EQ(SendMessageA(f.child, WM_SETCURSOR, reinterpret_cast<WPARAM>(f.child), move), 1);
    f.root->hit = second.get();
    SendMessageA(f.child, WM_SETCURSOR, reinterpret_cast<WPARAM>(f.child), move);
    EXPECT_EQ(words(), (std::vector<std::string>{"mouseMove", "mouseExit", "mouseMove"}));
    EXPECT_EQ(WinEdgeWidgetWrapper::controllerUnderPointer(), second->controller.get());

    // A click goes to the controller under the point, in its coordinates.
    heard.clear();
    // Both clicks go to the controller under the pointer, with the client point unchanged.
    SendMessageA(f.child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 8));
    SendMessageA(f.child, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 4));
    EXPECT_EQ(heard, (std::vector<std::string>{"mouseDown 12,8", "rightMouseDown 3,4"}));

    // Nothing under the pointer: the last controller is left and forgotten.
    heard.clear();
    f.root->hit = nullptr;
    // Nothing under the pointer: the last controller gets its exit, and no controller is under the
    // pointer any more.
    SendMessageA(f.child, WM_SETCURSOR, reinterpret_cast<WPARAM>(f.child), move);
    EXPECT_EQ(words(), std::vector<std::string>{"mouseExit"});
    EXPECT_EQ(WinEdgeWidgetWrapper::controllerUnderPointer(), nullptr);
}

// The erase message's device context is the one the following paint draws
// with: the component's ground leaves it as it found it.
TEST(NativeWrapper, TheGroundLeavesTheEraseContextAsItFoundIt) {
    Fixture f;
    f.root->log.clear();
    // The helper hands in a device context. WM_ERASEBKGND is sent with it so that the root's
    // ground is drawn exactly once.
    frameworktest::expectGroundLeavesEraseContext(*f.root, [&](HDC dc) {
        return SendMessageA(f.child, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    });
    EXPECT_EQ(f.root->log, std::vector<std::string>{"drawBackground"});
}
