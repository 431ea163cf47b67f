// The screen desktop: the window class and its no-caption marker, the kinds
// of frame window, program activation, and the modal levels that disable
// the program's other windows while a modal window runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Application.h"
#include "ContainerWindow.h"
#include "Event.h"
#include "Ref.h"
#include "Watchdog.h"
#include "WinEvent.h"
#include "WinGC.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"

using namespace framework;

namespace {

// A fresh screen desktop, current for one test.
struct ScreenScope {
    ScreenScope() : desktop(WinScreenDesktop::create()) { Desktop::install(desktop); }
    ~ScreenScope() {
        Event::Dispatcher::current()->removeHooksOf(desktop);
        Desktop::install(nullptr);
        frameworktest::drainQueue();
    }
    WinScreenDesktop* desktop;
};

class AspectCounter : public Dependent {
public:
    void changed(const Key& aspect) override { aspects.push_back(aspect.text()); }
    std::vector<std::string> aspects;
};

HWND plainWindow(bool visible) {
    return CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED | (visible ? WS_VISIBLE : 0), 10, 10, 100, 80, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

TEST(WinScreenDesktop, TheNoCaptionBitTakesCaptionAndBorderOff) {
    ScreenScope scope;
    Ref<WindowPeer> registers(scope.desktop->createWindow(0));
    const struct {
        DWORD style;
        bool framed;
    } cases[] = {{WS_BORDER | WinScreenDesktop::kNoCaption, false}, {WS_BORDER, true}};
    for (const auto& c : cases) {
        HWND w = CreateWindowExA(0, WinScreenDesktop::kWindowClass, "", c.style, 0, 0, 200, 100, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(w, nullptr);
        const LONG style = GetWindowLongA(w, GWL_STYLE);
        RECT outer, client;
        GetWindowRect(w, &outer);
        GetClientRect(w, &client);
        const bool bordered = (outer.right - outer.left) != client.right;
        EXPECT_EQ(bordered, c.framed) << std::hex << c.style;
        EXPECT_EQ((style & (WS_BORDER | WS_DLGFRAME | 1)) != 0, c.framed) << std::hex << style;
        DestroyWindow(w);
    }
}

TEST(WinScreenDesktop, FrameWindowsComeInTwoKindsHiddenAndGoWithTheirLastReference) {
    ScreenScope scope;
    const struct {
        int kind;
        DWORD present;
        DWORD absent;
    } cases[] = {
        {1, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, WS_THICKFRAME | WS_MAXIMIZEBOX},
        {0, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0},
        {7, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0},
    };
    for (const auto& c : cases) {
        Ref<WindowPeer> peer(scope.desktop->createWindow(c.kind));
        auto* frame = lookupAs<WinWindow>(peer.get(), WinWindow::access);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(WinScreenDesktop::lastFrameWindow(), frame);
        HWND w = frame->handle();
        const DWORD style = GetWindowLongA(w, GWL_STYLE);
        EXPECT_EQ(style & c.present, c.present) << c.kind;
        EXPECT_EQ(style & c.absent, 0u) << c.kind;
        EXPECT_FALSE(IsWindowVisible(w));
        char name[16] = {};
        GetClassNameA(w, name, sizeof name);
        EXPECT_STREQ(name, "::Window::");
        peer.release();
        EXPECT_FALSE(IsWindow(w)) << "the last reference destroys the native window";
        EXPECT_EQ(WinScreenDesktop::lastFrameWindow(), nullptr);
    }
}

// Made while memory runs out at each of its allocations in turn: either
// nothing is left and kNoMemory is thrown, or the desktop answered is alive,
// on the hook stack when the stack could grow and held by nobody when not.
TEST(WinScreenDesktop, MadeWhileMemoryRunsOutItIsWholeOrNothing) {
    ASSERT_EQ(Application::current(), nullptr) << "the dispatcher is swapped outside any registry";
    Event::Dispatcher* previous = Event::Dispatcher::current();
    Event::Dispatcher::install(WinEvent::createDispatcher());  // an empty stack: the push needs a block
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 10);
        testkit::AllocationScope scope;
        WinScreenDesktop* desktop = nullptr;
        bool injected = false;
        {
            testkit::InjectedFailure failure(n);
            try {
                desktop = WinScreenDesktop::create();
            } catch (int code) {
                EXPECT_EQ(code, kNoMemory);
            }
            injected = failure.happened();
        }
        if (!desktop) {
            EXPECT_EQ(scope.leaked(), 0);
            continue;
        }
        Event::Dispatcher* dispatcher = Event::Dispatcher::current();
        const int pushed = dispatcher->hookCount();
        EXPECT_EQ(pushed, injected ? 0 : 1);
        EXPECT_EQ(desktop->referenceCount(), pushed);
        EXPECT_EQ(desktop->lookup(WinScreenDesktop::access), desktop);
        Ref<Object> held(desktop);
        dispatcher->removeHooksOf(desktop);
        held.release();
        EXPECT_EQ(scope.leaked(), 0);
        if (!injected) break;
    }
    Event::Dispatcher::install(previous);
}

TEST(WinScreenDesktop, ProgramActivationIsSentOncePerChange) {
    ScreenScope scope;
    AspectCounter counter;
    counter.setModel(scope.desktop);
    Ref<WindowPeer> peer(scope.desktop->createWindow(0));
    HWND w = lookupAs<WinWindow>(peer.get(), WinWindow::access)->handle();
    SendMessageA(w, WM_ACTIVATEAPP, 1, 0);  // from whatever state earlier windows left
    counter.aspects.clear();
    for (WPARAM active : {0, 0, 1, 1}) SendMessageA(w, WM_ACTIVATEAPP, active, 0);
    EXPECT_EQ(counter.aspects, (std::vector<std::string>{"Desktop::suspend", "Desktop::resume"}));
    counter.setModel(nullptr);
}

// Steps on the windows M (main), A and B (dialogs, shown when they start,
// hidden when they end) and X (visible, disabled from the start); after
// each step the enabled state of every visible window.
TEST(WinScreenDesktop, ModalLevelsDisableAndRestoreTheOtherWindows) {
    ScreenScope scope;
    const int hooksBefore = Event::Dispatcher::current()->hookCount();
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> steps;  // step, "M A B X" enabled (- : skip)
    } cases[] = {
        {"main and one dialog", {{"show B", "1-10"}, {"begin B", "0-10"}, {"end B", "1--0"}}},
        {"nested dialogs",
         {{"show A", "11-0"}, {"begin A", "01-0"}, {"show B", "0110"}, {"begin B", "0010"}, {"end B", "01-0"},
          {"end A", "1--0"}}},
        {"a system-run dialog's owner under a framework dialog",
         {{"scope begin", "1--0"}, {"show A", "11-0"}, {"begin A", "01-0"}, {"end A", "0--0"},
          {"scope end", "0--0"}}},
        {"a disabled window destroyed meanwhile",
         {{"show A", "11-0"}, {"show B", "1110"}, {"begin A", "0100"}, {"destroy B", "01-0"}, {"end A", "1--0"}}},
        {"the same anchor twice", {{"show A", "11-0"}, {"begin A", "01-0"}, {"begin A", "01-0"}, {"end A", "1--0"}}},
    };
    for (const auto& c : cases) {
        std::map<char, HWND> w{{'M', plainWindow(true)}, {'A', plainWindow(false)}, {'B', plainWindow(false)},
                               {'X', plainWindow(true)}};
        EnableWindow(w['X'], FALSE);
        ModalScope modalScope;
        modalScope.setOwner(w['M']);
        for (const auto& step : c.steps) {
            const std::string s = step.first;
            const HWND target = w[s.back()];
            if (s.rfind("show", 0) == 0) ShowWindow(target, SW_SHOWNA);
            if (s.rfind("begin", 0) == 0) scope.desktop->beginModal(target);
            if (s.rfind("end", 0) == 0) {
                scope.desktop->endModal(target);  // as a dialog does before it goes
                ShowWindow(target, SW_HIDE);
            }
            if (s.rfind("destroy", 0) == 0) {
                DestroyWindow(target);
                scope.desktop->endModal(target);
            }
            if (s == "scope begin") {
                EXPECT_EQ(modalScope.begin(), w['M']);
            }
            if (s == "scope end") modalScope.end();
            std::string states;
            for (char name : std::string("MABX")) {
                const HWND h = w[name];
                states += !IsWindow(h) || !IsWindowVisible(h) ? '-' : IsWindowEnabled(h) ? '1' : '0';
            }
            EXPECT_EQ(states, step.second) << c.name << ", after " << s;
        }
        EXPECT_EQ(scope.desktop->modalLevelCount(), 0) << c.name;
        EXPECT_EQ(scope.desktop->disabledCount(), 0) << c.name;
        EXPECT_EQ(Event::Dispatcher::current()->hookCount(), hooksBefore) << c.name;
        for (auto& entry : w)
            if (IsWindow(entry.second)) DestroyWindow(entry.second);
    }
}

// The hook of a modal level is the dispatcher's entry under the one shared
// "inactiveHook" key, so code that knows only that key finds and removes it.
TEST(WinScreenDesktop, AModalLevelsHookGoesUnderTheSharedInactiveKey) {
    ScreenScope scope;
    EXPECT_NE(scope.desktop->lookup(inactiveHook), nullptr);
    EXPECT_EQ(scope.desktop->lookup(inactiveHook), scope.desktop->lookup(Event::hook));
    HWND main = plainWindow(true), dialog = plainWindow(false);
    ShowWindow(dialog, SW_SHOWNA);
    scope.desktop->beginModal(dialog);
    EXPECT_EQ(Event::Dispatcher::current()->removeHook(inactiveHook, scope.desktop), 0);
    Event::Dispatcher::current()->pushHook(inactiveHook, scope.desktop);
    scope.desktop->endModal(dialog);
    EXPECT_EQ(Event::Dispatcher::current()->removeHook(inactiveHook, scope.desktop), -1) << "the level took it";
    DestroyWindow(dialog);
    DestroyWindow(main);
}

// The screen's context draws on the screen: it has the screen's device
// context, clipped to nothing less than the screen, and gives it back when
// it goes.
TEST(WinScreenDesktop, TheScreensContextDrawsOnTheScreen) {
    ScreenScope scope;
    Point size;
    scope.desktop->extent(size);
    {
        Ref<GC> gc(scope.desktop->graphicsContext());
        ASSERT_TRUE(gc);
        auto* dc = static_cast<HDC*>(gc->lookup(WinGC::DC));
        ASSERT_NE(dc, nullptr);
        EXPECT_NE(*dc, nullptr);
        const framework::Rectangle clip = gc->clipBounds();
        EXPECT_LE(clip.left, 0);
        EXPECT_LE(clip.top, 0);
        EXPECT_GE(clip.right, size.x);
        EXPECT_GE(clip.bottom, size.y);
        gc->setRasterMode(GC::kNotXor);
        EXPECT_EQ(gc->rasterMode(), GC::kNotXor);
    }
    // A fresh one starts from the screen's own state, not the last one's.
    Ref<GC> again(scope.desktop->graphicsContext());
    EXPECT_EQ(again->rasterMode(), GC::kCopy);
}

namespace {

// The window directly above `window` in z-order, skipping windows of other
// processes (the desktop's own shell windows).
HWND ownWindowAbove(HWND window) {
    for (HWND w = GetWindow(window, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == GetCurrentProcessId() && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

// A shown frame window of the screen desktop, as the main window under a
// modal dialog.
struct ShownFrame {
    explicit ShownFrame(WinScreenDesktop* desktop) : peer(desktop->createWindow(0)) {
        frame = lookupAs<WinWindow>(peer.get(), WinWindow::access);
        handle = frame->handle();
        SetWindowPos(handle, nullptr, 40, 40, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(handle, SW_SHOW);
    }
    Ref<WindowPeer> peer;
    WinWindow* frame = nullptr;
    HWND handle = nullptr;
};

std::vector<std::pair<WPARAM, LPARAM>> idleCalls;

LRESULT CALLBACK recordIdle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENTERIDLE) idleCalls.emplace_back(wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// A disabled main window under a modal dialog: it cannot be raised over the
// dialog, and when it is activated the program's enabled windows come back
// in front of it, the dialog active, the main window directly below them.
TEST(WinScreenDesktop, ADisabledWindowActivatedRaisesTheEnabledWindowsAboveIt) {
    frameworktest::Watchdog watchdog;
    ScreenScope scope;
    ShownFrame main(scope.desktop);
    HWND between = plainWindow(true);  // disabled too: it stays where it is
    HWND dialog = plainWindow(true);
    SetWindowPos(between, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(dialog);
    EnableWindow(between, FALSE);
    EnableWindow(main.handle, FALSE);
    ASSERT_EQ(ownWindowAbove(main.handle), between);

    // Raising the disabled window changes neither z-order nor activation.
    SetWindowPos(main.handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(ownWindowAbove(main.handle), between);
    EXPECT_EQ(GetActiveWindow(), dialog);

    // Its activation is turned into raising the dialog; the main window
    // takes its place right below it, once.
    EXPECT_EQ(SendMessageA(main.handle, WM_NCACTIVATE, TRUE, 0), 0);
    EXPECT_EQ(ownWindowAbove(main.handle), dialog);
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_TRUE(IsWindowEnabled(dialog));
    SetWindowPos(main.handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(ownWindowAbove(main.handle), dialog) << "the pending place was taken once";

    // An enabled window's activation is the default one.
    EnableWindow(main.handle, TRUE);
    SendMessageA(main.handle, WM_NCACTIVATE, TRUE, 0);
    EXPECT_EQ(ownWindowAbove(main.handle), dialog);
    DestroyWindow(dialog);
    DestroyWindow(between);
}

// A dialog box's idle notice that reaches its owner goes on to the dialog;
// other idle notices are the owner's.
TEST(WinScreenDesktop, ADialogsIdleNoticeIsSentOnToTheDialog) {
    ScreenScope scope;
    ShownFrame main(scope.desktop);
    HWND dialog = plainWindow(false);
    SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordIdle));
    idleCalls.clear();
    SendMessageA(main.handle, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
    ASSERT_EQ(idleCalls.size(), 1u);
    EXPECT_EQ(idleCalls[0].first, 0u);
    EXPECT_EQ(idleCalls[0].second, reinterpret_cast<LPARAM>(dialog));
    SendMessageA(main.handle, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(dialog));
    EXPECT_EQ(idleCalls.size(), 1u);
    DestroyWindow(dialog);
}

// The active native window is the first framework window without WS_POPUP
// from the active window down the z-order: a framework popup (a dialog)
// over the main window leaves the main window's object.
TEST(WinScreenDesktop, TheActiveNativeWindowSkipsFrameworkPopups) {
    frameworktest::Watchdog watchdog;
    ScreenScope scope;
    ShownFrame main(scope.desktop);
    SetForegroundWindow(main.handle);
    ASSERT_EQ(GetActiveWindow(), main.handle);
    EXPECT_EQ(scope.desktop->activeNative(), main.frame);

    WinHwnd popup;
    popup.create("STATIC", WS_POPUP | WS_BORDER, 0, nullptr, nullptr);
    SetWindowPos(popup.handle(), HWND_TOP, 60, 60, 100, 60, SWP_SHOWWINDOW);
    SetForegroundWindow(popup.handle());
    ASSERT_EQ(GetActiveWindow(), popup.handle());
    ASSERT_EQ(GetWindow(popup.handle(), GW_HWNDNEXT), main.handle);
    EXPECT_EQ(scope.desktop->activeNative(), main.frame);
    EXPECT_EQ(scope.desktop->lookup(Desktop::activeWindow), nullptr) << "no Window is attached to the bare frame";

    // A window without an object below the popup ends the walk.
    HWND plain = plainWindow(true);
    SetWindowPos(plain, popup.handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_EQ(GetWindow(popup.handle(), GW_HWNDNEXT), plain);
    EXPECT_EQ(scope.desktop->activeNative(), nullptr);
    DestroyWindow(plain);
}
