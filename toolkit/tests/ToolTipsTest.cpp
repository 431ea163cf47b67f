// Tool tips on a real "tooltips_class32" control of a framework window: the
// tools after adds, replacements and deletions, the texts the control asks
// for, and the mouse messages the event hook relays (read by subclassing the
// control).
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "ContainerWindow.h"
#include "EtchedToolBar.h"
#include "Event.h"
#include "Ref.h"
#include "RgbImage.h"
#include "Watchdog.h"
#include "WinEvent.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WinToolTips.h"
#include "WinWindow.h"

using namespace framework;
using Rect = framework::Rectangle;
using toolkit::EtchedToolBar;
using toolkit::InlineRgbImage;
using toolkit::RgbImage;
using toolkit::ToolBar;
using toolkit::WinToolTips;

namespace {

// A framework window whose root is an etched bar of two image buttons
// (ids 10 and 11, 16 x 16 and 24 x 10, from x = 6 and 30).
struct Frame {
    // Builds the bar as entries 0 (button 10), 1 (the separator) and 2 (button 11), then makes it
    // the window's root. The assertion messages in the tests state that this first layout is what
    // creates the tool tips. `tips` is the bar's tool tips seen as a `WinToolTips`, and it is null
    // if they are of another kind.
    Frame() : desktop(WinScreenDesktop::create()) {
        new WinLoader(GetModuleHandleA(nullptr));
        Desktop::install(desktop);
        window = ContainerWindow::create(nullptr, desktop);
        handle = lookupAs<WinWindow>(window.get(), WinWindow::access)->handle();
        SetWindowPos(handle, nullptr, 0, 0, 300, 120, SWP_NOZORDER | SWP_NOACTIVATE);
        bar = EtchedToolBar::create();
        Ref<RgbImage> a(InlineRgbImage::create(Point(16, 48))), b(InlineRgbImage::create(Point(24, 30)));
        bar->addImageButton(a.get(), 10);
        bar->addSeparator();
        bar->addImageButton(b.get(), 11);
        window->setRoot(bar.get());
        tips = dynamic_cast<WinToolTips*>(bar->toolTips());
    }
    // Tears down in a set order: the native window (its handle is checked first because it may
    // already be gone), then the bar before the window, the dispatcher hooks registered for this
    // desktop, the installed desktop, and finally the pending queue.
    ~Frame() {
        if (IsWindow(handle)) DestroyWindow(handle);
        bar.release();
        window.release();
        Event::Dispatcher::current()->removeHooksOf(desktop);
        Desktop::install(nullptr);
        frameworktest::drainQueue();
    }
    // The separator takes index 1, so the buttons are at indices 0 and 2.
    ComponentInterface* button(int i) { return bar->entryAt(i); }
    // Returns the number of tools the native control has registered right now.
    LRESULT count() { return SendMessageA(tips->control(), TTM_GETTOOLCOUNT, 0, 0); }

    WinScreenDesktop* desktop;
    Ref<ContainerWindow> window;
    HWND handle = nullptr;
    Ref<ToolBar> bar;
    WinToolTips* tips = nullptr;
};

// The messages relayed to the control, recorded by a subclass.
std::vector<UINT> relayed;
// Holds the control's own window procedure while `recordRelays` replaces it, so each message can
// still be passed on. The hook test restores it before the control is closed.
WNDPROC controlProcedure = nullptr;
LRESULT CALLBACK recordRelays(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Records only the message inside each relayed `MSG`, in arrival order. Every message,
    // recorded or not, is still forwarded so the control behaves as usual.
    if (message == TTM_RELAYEVENT) relayed.push_back(reinterpret_cast<const MSG*>(lParam)->message);
    return CallWindowProcA(controlProcedure, window, message, wParam, lParam);
}

}  // namespace

TEST(WinToolTips, OneControlPerWindowOwnedByItAndFoundByEveryBar) {
    Frame f;
    ASSERT_NE(f.tips, nullptr) << "the bar's first layout in a window made its tool tips";
    const HWND control = f.tips->control();
    ASSERT_TRUE(IsWindow(control));
    char name[64] = {};
    GetClassNameA(control, name, sizeof name);
    EXPECT_STREQ(name, "tooltips_class32");
    EXPECT_EQ(GetWindow(control, GW_OWNER), f.handle);
    // The mask keeps just the three bits under test, so any other style bits the control carries
    // do not matter.
    EXPECT_EQ(GetWindowLongA(control, GWL_STYLE) & (WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP),
              LONG(WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP));
    ASSERT_EQ(f.window->itemCount(), 1);
    EXPECT_EQ(f.window->itemAt(0), static_cast<Object*>(f.tips));
    EXPECT_EQ(f.bar->lookup(toolkit::ToolTips::self), static_cast<toolkit::ToolTips*>(f.tips));

    // A second bar laid out in the same container gets the window's existing control. The item
    // count stays at 1, so no second control is created.
    Ref<ToolBar> second(ToolBar::create());
    second->setContainer(f.bar->container());
    second->layout(Rect(0, 0, 10, 10), 1);
    EXPECT_EQ(second->toolTips(), static_cast<toolkit::ToolTips*>(f.tips)) << "the window's one";
    EXPECT_EQ(f.window->itemCount(), 1);
}

TEST(WinToolTips, ToolsFollowAddsReplacementsAndDeletions) {
    Frame f;
    ASSERT_NE(f.tips, nullptr);
    // The ids the test expects are each button's address plus one: button 0 (id 10) and entry 2
    // (id 11).
    const UINT_PTR first = reinterpret_cast<UINT_PTR>(f.button(0)) + 1;
    const UINT_PTR second = reinterpret_cast<UINT_PTR>(f.button(2)) + 1;

    struct Step {
        int id;
        const char* text;
        LRESULT tools;
        const char* firstText;
        const char* secondText;
    } steps[] = {
        {10, "Open", 1, "Open", nullptr},
        {10, "Open a file", 1, "Open a file", nullptr},  // replaced
        {11, "Save", 2, "Open a file", "Save"},
        {99, "Nobody", 2, "Open a file", "Save"},        // no such button
        {10, nullptr, 1, nullptr, "Save"},               // deleted
        {10, nullptr, 1, nullptr, "Save"},               // nothing to delete
    };
    // The steps share the control's state, so their order matters. Step 2 replaces "Open" in place
    // and the count stays 1. Id 99 matches no button and changes nothing. A null text deletes the
    // tool for button 10, and a second delete is a no-op.
    for (const Step& s : steps) {
        f.bar->setToolTip(s.id, s.text);
        EXPECT_EQ(f.count(), s.tools) << s.id << " " << (s.text ? s.text : "null");
        const char* a = f.tips->textOf(first);
        const char* b = f.tips->textOf(second);
        EXPECT_EQ(a ? std::string(a) : "null", s.firstText ? s.firstText : "null");
        EXPECT_EQ(b ? std::string(b) : "null", s.secondText ? s.secondText : "null");
    }

    TTTOOLINFOA info{};
    info.cbSize = WinToolTips::kToolInfoSize;
    char text[80] = "";
    info.lpszText = text;  // the control answers into a caller's buffer
    // Index 0 now names the one tool left, button 11's, because button 10's was deleted.
    ASSERT_TRUE(SendMessageA(f.tips->control(), TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(info.uId, second);
    EXPECT_EQ(info.hwnd, f.handle);
    // Without `TTF_IDISHWND`, `uId` is the application's own id rather than a window handle.
    EXPECT_EQ(info.uFlags & TTF_IDISHWND, 0u);
    EXPECT_EQ(Rect(info.rect.left, info.rect.top, info.rect.right, info.rect.bottom), f.button(2)->bounds())
        << "the button's bounds in the window's client area";
    EXPECT_EQ(f.button(2)->bounds().left, 30);
    // `LPSTR_TEXTCALLBACKA` means the control stores no text of its own and asks for it through
    // `TTN_NEEDTEXTA` each time.
    EXPECT_EQ(info.lpszText, LPSTR_TEXTCALLBACKA);

    // The control asks the owner, which hands the notification to the tool tips.
    struct Ask {
        UINT_PTR id;
        const char* text;
    } asks[] = {{second, "Save"}, {first, ""}};
    // The deleted first tool is still answered, with an empty string rather than a null pointer.
    for (const Ask& a : asks) {
        NMTTDISPINFOA request{};
        request.hdr.hwndFrom = f.tips->control();
        request.hdr.idFrom = a.id;
        request.hdr.code = TTN_NEEDTEXTA;
        request.hinst = GetModuleHandleA(nullptr);
        SendMessageA(f.handle, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request));
        ASSERT_NE(request.lpszText, nullptr);
        EXPECT_STREQ(request.lpszText, a.text);
        // A null `hinst` tells the control that `lpszText` points to a string, not a resource id.
        EXPECT_EQ(request.hinst, nullptr);
    }
}

TEST(WinToolTips, TheHookRelaysMouseMessagesAndLostReleasesFirst) {
    Frame f;
    ASSERT_NE(f.tips, nullptr);
    frameworktest::Watchdog watchdog(10);
    Event::Dispatcher* dispatcher = Event::Dispatcher::current();
    const int hooks = dispatcher->hookCount();
    f.window->open(0);
    EXPECT_EQ(dispatcher->hookCount(), hooks + 1) << "the window's opening pushed the hook";

    const HWND control = f.tips->control();
    // `SetWindowLongPtrA` returns the previous procedure, which is kept for forwarding and for
    // restoring at the end of the test.
    controlProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&recordRelays)));
    // A window that is not the frame, used for the case where the hook must ignore a message.
    HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    struct Case {
        UINT message;
        WPARAM buttons;
        bool ours;
        std::vector<UINT> relayed;
    } cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, true, {WM_LBUTTONDOWN}},
        {WM_MOUSEMOVE, MK_LBUTTON, true, {WM_MOUSEMOVE}},
        {WM_MOUSEMOVE, 0, true, {WM_LBUTTONUP, WM_MOUSEMOVE}},  // released outside the program
        {WM_MOUSEMOVE, 0, true, {WM_MOUSEMOVE}},
        {WM_RBUTTONDOWN, MK_RBUTTON, true, {WM_RBUTTONDOWN}},
        {WM_MBUTTONDOWN, MK_RBUTTON | MK_MBUTTON, true, {WM_MBUTTONDOWN}},
        {WM_LBUTTONDOWN, MK_LBUTTON, true, {WM_RBUTTONUP, WM_MBUTTONUP, WM_LBUTTONDOWN}},
        {WM_LBUTTONUP, 0, true, {WM_LBUTTONUP}},
        {WM_KEYDOWN, 0, true, {}},                 // no mouse message
        {WM_MOUSEMOVE, 0, false, {}},              // another window's
    };
    for (const Case& c : cases) {
        relayed.clear();
        Ref<WinEvent::Message> message(new WinEvent::Message);
        message->msg.hwnd = c.ours ? f.handle : other;
        message->msg.message = c.message;
        message->msg.wParam = c.buttons;
        EXPECT_EQ(dispatcher->preTranslate(*message), 0) << "the hook never takes a message";
        EXPECT_EQ(relayed, c.relayed) << c.message << " " << c.buttons;
    }
    // Puts the original procedure back before `close()` destroys the control.
    SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(controlProcedure));
    DestroyWindow(other);

    f.window->close();
    // Closing undoes what opening did: the hook count returns to its earlier value and the control
    // is gone.
    EXPECT_EQ(dispatcher->hookCount(), hooks) << "the window's closing removed the hook";
    EXPECT_FALSE(IsWindow(control)) << "and destroyed the control";
    EXPECT_EQ(f.tips->control(), nullptr);
}
