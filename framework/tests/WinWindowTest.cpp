// The frame window's messages, in process, with a recording root and
// application: size notifications and their shared depth, commands and their
// failures, menu states, closing, fonts, cursors, Tab and accelerators, the
// minimum track size, the menu bar, and the end of the session.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Alert.h"
#include "Application.h"
#include "BusyScope.h"
#include "Command.h"
#include "ComponentWindows.h"
#include "ContainerWindow.h"
#include "DesktopApplication.h"
#include "EraseContextCheck.h"
#include "Event.h"
#include "ProgramRun.h"
#include "RecordingRoot.h"
#include "Ref.h"
#include "Watchdog.h"
#include "WinLoader.h"
#include "WinEvent.h"
#include "WinMenuBar.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"

using namespace framework;
using frameworktest::RecordingRoot;

namespace {

// Records the error codes given to reportError and counts terminate calls. The command test
// expects a failure inside a window message to land in errors. The session test expects
// terminateOnce to reach terminate exactly once.
class RecordingApplication : public Application {
public:
    void reportError(int code) override { errors.push_back(code); }
    void terminate() override { ++terminated; }
    std::vector<int> errors;
    int terminated = 0;
};

// A menu that takes the ids in `ids`, shows `selected` checked, and records
// what it performs.
class RecordingMenu : public Command {
public:
    // The ids that both canPerform and accepts answer 1 for. perform records any id it is given,
    // listed or not.
    std::set<int> ids;
    int selected = 0;
    std::vector<int> performed;
    // Records the id and answers 1 without checking ids, so performed shows each call in order,
    // repeats included.
    int perform(int id, Object*) override {
        performed.push_back(id);
        return 1;
    }
    int canPerform(int id, Object*) override { return ids.count(id) ? 1 : 0; }
    // Only the one id in selected reads as checked, so a menu item's checkmark follows this field
    // alone.
    int isSelected(int id) override { return id == selected; }
    int accepts(int id) override { return ids.count(id) ? 1 : 0; }
};

// One frame window on a fresh screen desktop, with a recording root.
struct Frame {
    // The loader is made before the window so that named resources such as SAMPLEBAR and
    // SAMPLEKEYS can be found. The desktop is installed before the window is created on it. The
    // native WinWindow is then looked up through its access key and its handle cached for send.
    Frame() : desktop(WinScreenDesktop::create()) {
        new WinLoader(GetModuleHandleA(nullptr));  // resources of this program; the current loader holds it
        Desktop::install(desktop);
        window = ContainerWindow::create(nullptr, desktop);
        root = new RecordingRoot;
        window->setRoot(root.get());
        frame = lookupAs<WinWindow>(window.get(), WinWindow::access);
        handle = frame->handle();
        // setRoot has already logged its own layout, so the log is cleared to leave each test only
        // what it causes.
        root->log.clear();
    }
    // Tests may already have closed the window, so it is destroyed only if it still exists. The
    // desktop's dispatcher hooks are removed and the desktop uninstalled before the queue is
    // drained, so nothing posted here reaches the next test.
    ~Frame() {
        // An opened window is held by the desktop's list until it is destroyed.
        if (IsWindow(handle)) DestroyWindow(handle);
        window.release();
        Event::Dispatcher::current()->removeHooksOf(desktop);
        Desktop::install(nullptr);
        frameworktest::drainQueue();
    }
    // SendMessageA runs the window procedure before it returns, so its result is the handler's
    // answer and any log entries are already written.
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageA(handle, message, wParam, lParam);
    }
    WinScreenDesktop* desktop;
    Ref<ContainerWindow> window;
    Ref<RecordingRoot> root;
    WinWindow* frame = nullptr;
    HWND handle = nullptr;
};

// PM_REMOVE takes the quit message out of the queue, so each call both checks and clears. Tests
// call it once beforehand to start from an empty state.
bool quitQueued() {
    MSG msg;
    return PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

// Builds the log line a layout at the window's current client size should produce. For a 300x200
// client and final 1 it gives "layout 300x200 1". It is used where the size depends on the real
// frame.
std::string clientLayout(HWND window, int final) {
    RECT r;
    GetClientRect(window, &r);
    return "layout " + std::to_string(r.right) + "x" + std::to_string(r.bottom) + " " + std::to_string(final);
}

// A child window whose dialog code the test chooses.
LRESULT dialogCode = 0;
// Answers WM_GETDLGCODE with whatever dialogCode the current case set, so the test decides whether
// the control claims Tab.
LRESULT CALLBACK childProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_GETDLGCODE) return dialogCode;
    return DefWindowProcA(w, m, wp, lp);
}

// The class is registered on every call. A repeat registration fails but the class stays
// registered, so CreateWindowExA still finds it.
HWND makeChild(HWND parent) {
    WNDCLASSA info{};
    info.lpfnWndProc = childProc;
    info.hInstance = GetModuleHandleA(nullptr);
    info.lpszClassName = "WinWindowTestChild";
    RegisterClassA(&info);
    return CreateWindowExA(0, "WinWindowTestChild", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// Replaces this thread's whole keyboard state with one where only the listed keys have the down
// bit set. An empty list releases every key, which later tests rely on.
void setKeys(std::initializer_list<int> down) {
    BYTE keys[256] = {};
    for (int k : down) keys[k] = 0x80;
    SetKeyboardState(keys);
}

}  // namespace

// The first size is final and later ones are interim until the size-move loop ends. stateFlag is
// cleared first so the switch to 1 after the first WM_SIZE shows that the first size set it.
TEST(WinWindow, TheFirstSizeSettlesLaterOnesAreInterimAndNestedOnesAreDropped) {
    Frame f;
    f.window->setStateFlag(0);
    f.send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, 100));
    EXPECT_EQ(f.window->stateFlag(), 1);
    f.send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(210, 110));
    // The dragged frame is told as the client size it gives.
    RECT outer;
    GetWindowRect(f.handle, &outer);
    RECT client;
    GetClientRect(f.handle, &client);
    // A window rect whose client area comes to 300x200: the frame's non-client width and height
    // are added. For example, borders of 16 by 39 give a 316x239 rect.
    RECT dragged{0, 0, 300 + (outer.right - outer.left - client.right), 200 + (outer.bottom - outer.top - client.bottom)};
    f.send(WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&dragged));
    f.send(WM_EXITSIZEMOVE);  // without an interactive start: nothing
    f.send(WM_ENTERSIZEMOVE);
    // Only a real WM_ENTERSIZEMOVE marks a layout as pending. The final layout is owed when
    // WM_EXITSIZEMOVE clears it.
    EXPECT_EQ(f.frame->layoutPending(), 1);
    f.send(WM_EXITSIZEMOVE);
    EXPECT_EQ(f.frame->layoutPending(), 0);
    // Entries in order: 200x100 final from the first size, 210x110 interim, 300x200 interim from
    // WM_SIZING, then one final layout at the real client size from the end of the loop.
    EXPECT_EQ(f.root->log, (std::vector<std::string>{"layout 200x100 1", "layout 210x110 0", "layout 300x200 0",
                                                     clientLayout(f.handle, 1)}));

    // Layout code that resizes the window: the size message it causes is dropped.
    f.root->log.clear();
    // The layout handler sends a nested 1x1 size. Neither the 220x120 layout nor the final one at
    // the end of the loop lets it reach the log.
    f.root->onLayout = [&](const framework::Rectangle&, int) { f.send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(1, 1)); };
    f.send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(220, 120));
    f.send(WM_ENTERSIZEMOVE);
    f.send(WM_EXITSIZEMOVE);
    EXPECT_EQ(f.root->log, (std::vector<std::string>{"layout 220x120 0", clientLayout(f.handle, 1)}));
}

TEST(WinWindow, CommandsReachTheMenuThenTheRootAndFailuresAreReported) {
    RecordingApplication app;
    Frame f;
    Ref<RecordingMenu> menu(new RecordingMenu);
    // -32767 is what the 16-bit command id 0x8001 reads as when taken as signed: -32768 + 1.
    menu->ids = {5, -32767};
    f.window->setMenu(menu.get());
    f.root->handlesCommands = true;
    f.root->acceptedId = 8;
    // The root's perform throws this code. The test expects it to arrive in the application's
    // errors instead of escaping SendMessageA.
    f.root->throwOnPerform = -6001;

    // 0 is the answer for a handled WM_COMMAND.
    EXPECT_EQ(f.send(WM_COMMAND, 5), 0);
    f.send(WM_COMMAND, 0x8001);              // the high bit set: a negative id
    f.send(WM_SYSCOMMAND, 5);                // a program command in the system menu
    f.send(WM_COMMAND, 8);                   // the root's, which fails
    f.send(WM_COMMAND, 9);                   // nobody's
    // Id 5 is performed twice, once from WM_COMMAND and once from WM_SYSCOMMAND. The root's 8 and
    // the unowned 9 never reach the menu.
    EXPECT_EQ(menu->performed, (std::vector<int>{5, -32767, 5}));
    EXPECT_EQ(f.root->log, std::vector<std::string>{"perform 8"});
    EXPECT_EQ(app.errors, std::vector<int>{-6001});
}

TEST(WinWindow, AMenuIsUpdatedFromTheWindowBeforeItOpens) {
    Frame f;
    Ref<RecordingMenu> menu(new RecordingMenu);
    menu->ids = {101, 112};
    menu->selected = 102;
    f.window->setMenu(menu.get());
    f.window->setMenuBarByName("SAMPLEBAR");
    HMENU bar = GetMenu(f.handle);
    ASSERT_NE(bar, nullptr);
    HMENU file = GetSubMenu(bar, 0);
    // Which popups sit at these positions comes from the SAMPLEBAR resource: the second level here
    // is the submenu at position 2 of the first popup.
    HMENU recent = GetSubMenu(file, 2);
    HMENU view = GetSubMenu(bar, 2);
    // Every item starts enabled and checked, so that each change shows.
    for (HMENU popup : {file, recent, view}) {
        for (int i = 0; i < GetMenuItemCount(popup); ++i) {
            EnableMenuItem(popup, i, MF_BYPOSITION | MF_ENABLED);
            CheckMenuItem(popup, i, MF_BYPOSITION | MF_CHECKED);
        }
    }
    // The low word of lParam is the popup's position and the high word FALSE marks it as not the
    // system menu. Only these two popups are opened; view is left as the loop set it.
    f.send(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(recent), MAKELPARAM(2, FALSE));
    f.send(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), MAKELPARAM(0, FALSE));

    const struct {
        HMENU popup;
        int position;
        bool grayed;
        bool checked;
    } cases[] = {
        {file, 0, false, false},   // 101: performable
        {file, 3, true, true},     // 102: selected, not performable
        {recent, 0, true, false},  // 111
        {recent, 1, false, false}, // 112
        {view, 0, false, true},    // never opened: untouched
    };
    // Grayed follows canPerform, so ids outside ids are grayed. Checked follows isSelected, so
    // only 102 stays checked among the opened popups.
    for (const auto& c : cases) {
        const UINT state = GetMenuState(c.popup, c.position, MF_BYPOSITION);
        EXPECT_EQ((state & MF_GRAYED) != 0, c.grayed) << c.position;
        EXPECT_EQ((state & MF_CHECKED) != 0, c.checked) << c.position;
    }
}

TEST(WinWindow, ARefusedCloseKeepsEverythingAndTheLastWindowEndsTheProgram) {
    frameworktest::Watchdog watchdog;
    Frame f;
    Ref<ContainerWindow> second(ContainerWindow::create(nullptr, f.desktop));
    HWND secondHandle = lookupAs<WinWindow>(second.get(), WinWindow::access)->handle();
    f.window->open(1);
    second->open(1);
    f.root->closable = 0;
    // Opening the windows logged to the root, so the log is cleared to check that a refused close
    // adds nothing.
    f.root->log.clear();
    f.send(WM_CLOSE);
    EXPECT_TRUE(IsWindow(f.handle));
    EXPECT_TRUE(IsWindowVisible(f.handle));
    EXPECT_TRUE(f.root->log.empty());
    // A refused close leaves both windows in the desktop's list.
    EXPECT_EQ(f.desktop->windowCount(), 2);

    f.root->closable = 1;
    f.send(WM_CLOSE);
    EXPECT_FALSE(IsWindow(f.handle));
    EXPECT_EQ(f.root->log, std::vector<std::string>{"detach"});
    EXPECT_EQ(f.desktop->windowCount(), 1);
    // The closed window leaves the list, but one window remains, so no WM_QUIT is posted.
    EXPECT_FALSE(quitQueued()) << "another window is still open";

    SendMessageA(secondHandle, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(secondHandle));
    EXPECT_EQ(f.desktop->windowCount(), 0);
    EXPECT_TRUE(quitQueued()) << "the last window ends the program";
}

// Quitting closes the windows as the user's close does, newest first: each
// that agrees is destroyed; one that refuses stays, with the older ones, and
// no quit message is posted.
TEST(WinWindow, QuittingClosesEveryWindowUnlessOneRefuses) {
    frameworktest::Watchdog watchdog;
    Frame f;
    DesktopApplication app;
    Ref<ContainerWindow> newer(ContainerWindow::create(nullptr, f.desktop));
    Ref<RecordingRoot> newerRoot(new RecordingRoot);
    newer->setRoot(newerRoot.get());
    HWND newerHandle = lookupAs<WinWindow>(newer.get(), WinWindow::access)->handle();
    f.window->open(1);
    newer->open(1);
    newer.release();  // the desktop's list holds it, as it holds an opened window of the program
    // Clears any quit message already queued, so each step's check sees only what app.quit posts.
    quitQueued();

    const struct {
        int olderCloses, newerCloses;
        bool olderStays, newerStays;
    } steps[] = {
        {1, 0, true, true},    // the newer refuses: the walk ends there
        {0, 1, true, false},   // the newer goes, the older refuses
        {1, 1, false, false},  // the last window goes: the program ends
    };
    // The steps run in order on the same windows, so each starts from what the one before left:
    // after the second step only the older window remains.
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.olderCloses << step.newerCloses);
        f.root->closable = step.olderCloses;
        // After the second step the newer window is destroyed, so its root is no longer set.
        if (IsWindow(newerHandle)) newerRoot->closable = step.newerCloses;
        app.quit();
        EXPECT_EQ(IsWindow(f.handle) != FALSE, step.olderStays);
        EXPECT_EQ(IsWindow(newerHandle) != FALSE, step.newerStays);
        if (step.olderStays) EXPECT_TRUE(IsWindowVisible(f.handle)) << "a refused close leaves it shown";
        // The listed count matches the windows still present: 2, then 1, then 0.
        EXPECT_EQ(f.desktop->windowCount(), int(step.olderStays) + int(step.newerStays));
        EXPECT_EQ(quitQueued(), !step.olderStays);
    }
}

// The last window is the last shown frame window: a window that is only
// hidden does not keep the program running, and a popup ends nothing.
TEST(WinWindow, HiddenWindowsAndPopupsDoNotKeepTheProgramRunning) {
    frameworktest::Watchdog watchdog;
    Frame f;
    Ref<ContainerWindow> hidden(ContainerWindow::create(nullptr, f.desktop));
    HWND hiddenHandle = lookupAs<WinWindow>(hidden.get(), WinWindow::access)->handle();
    f.window->open(1);
    hidden->open(0);
    ASSERT_FALSE(IsWindowVisible(hiddenHandle));
    // Opening the windows may leave a quit message queued, so it is cleared here.
    quitQueued();

    // A popup made from the root, opened and destroyed directly, to show that its end posts no
    // quit.
    Ref<ContainerWindow> popup(createPopupWindow(f.root.get()));
    HWND popupHandle = lookupAs<WinWindow>(popup.get(), WinWindow::access)->handle();
    popup->open(1);
    DestroyWindow(popupHandle);
    EXPECT_FALSE(quitQueued()) << "a popup that goes leaves the program running";

    // The hidden window closes while the main window is still shown, so the program keeps running.
    SendMessageA(hiddenHandle, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hiddenHandle));
    EXPECT_FALSE(quitQueued()) << "the main window is still shown";

    Ref<ContainerWindow> second(ContainerWindow::create(nullptr, f.desktop));
    HWND secondHandle = lookupAs<WinWindow>(second.get(), WinWindow::access)->handle();
    // A second window opened hidden, plus a new popup, to show that neither counts as a shown
    // frame window.
    second->open(0);
    popup = Ref<ContainerWindow>(createPopupWindow(f.root.get()));
    popup->open(1);
    f.send(WM_CLOSE);
    EXPECT_FALSE(IsWindow(f.handle));
    // Only the hidden second window stays in the list; the popup is not counted there.
    EXPECT_EQ(f.desktop->windowCount(), 1) << "the hidden window is still listed";
    EXPECT_TRUE(quitQueued()) << "no shown window is left";
    // Cleanup. The following quitQueued removes any quit message left, so it does not reach the
    // next test.
    DestroyWindow(secondHandle);
    quitQueued();
}

TEST(WinWindow, TheFontIsKeptAndARedrawRepaintsAtOnce) {
    Frame f;
    f.window->open(1);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    f.root->log.clear();
    // With the redraw flag FALSE the font is only stored: the root draws nothing.
    f.send(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    EXPECT_EQ(f.root->log.size(), 0u);
    EXPECT_EQ(f.send(WM_GETFONT), reinterpret_cast<LRESULT>(font));
    // With the redraw flag TRUE the root is drawn before SendMessageA returns, so "draw" is
    // already in the log.
    f.send(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EXPECT_NE(std::find(f.root->log.begin(), f.root->log.end(), "draw"), f.root->log.end());
}

// The erase message's device context is the one the following paint draws
// with: a ground that keeps its children's areas out of its fill leaves the
// context as it found it, so those children are still drawn.
TEST(WinWindow, TheGroundLeavesTheEraseContextAsItFoundIt) {
    Frame f;
    // The helper drives the erase through this function, which sends WM_ERASEBKGND with the
    // helper's device context. The root must have drawn its background through it.
    frameworktest::expectGroundLeavesEraseContext(
        *f.root, [&](HDC dc) { return f.send(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)); });
    EXPECT_NE(std::find(f.root->log.begin(), f.root->log.end(), "drawBackground"), f.root->log.end());
}

TEST(WinWindow, TheCursorFollowsTheHitCode) {
    Frame f;
    const struct {
        int hit;
        LPCSTR cursor;
    } cases[] = {
        {HTTOPRIGHT, IDC_SIZENESW}, {HTBOTTOMLEFT, IDC_SIZENESW}, {HTSIZE, IDC_SIZENWSE},
        {HTTOPLEFT, IDC_SIZENWSE},  {HTBOTTOMRIGHT, IDC_SIZENWSE}, {HTTOP, IDC_SIZENS},
        {HTBOTTOM, IDC_SIZENS},     {HTLEFT, IDC_SIZEWE},          {HTRIGHT, IDC_SIZEWE},
        {HTCAPTION, IDC_ARROW},     {HTCLIENT, IDC_ARROW},
    };
    for (const auto& c : cases) {
        // The wait cursor is set before each case, so a match afterwards proves the handler
        // changed the cursor.
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        // 1 tells the system the cursor was set.
        EXPECT_EQ(f.send(WM_SETCURSOR, reinterpret_cast<WPARAM>(f.handle), MAKELPARAM(c.hit, WM_MOUSEMOVE)), 1);
        EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, c.cursor)) << c.hit;
    }
    // Only HTCLIENT passes the question to the root's hitTest; the border and caption codes are
    // answered from the table.
    EXPECT_EQ(f.root->log.size(), 1u) << "only the client area asks the root";
    EXPECT_EQ(f.root->log.at(0).rfind("hitTest ", 0), 0u);

    // Another window's question, or one without a mouse message: nothing.
    for (LPARAM lParam : {MAKELPARAM(HTLEFT, WM_MOUSEMOVE), MAKELPARAM(HTLEFT, 0)}) {
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        const WPARAM target = HIWORD(lParam) ? reinterpret_cast<WPARAM>(GetDesktopWindow()) : reinterpret_cast<WPARAM>(f.handle);
        EXPECT_EQ(f.send(WM_SETCURSOR, target, lParam), 1);
        EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
    }
}

TEST(WinWindow, TabMovesTheFocusUnlessTheControlWantsItAndAcceleratorsRun) {
    Frame f;
    HWND child = makeChild(f.handle);
    Ref<RecordingRoot> a(new RecordingRoot), b(new RecordingRoot);
    // The focus list holds a then b, with b current, so a forward Tab goes to a and a Shift+Tab
    // comes back to b.
    f.window->setFocus(a.get());
    f.window->setFocus(b.get());
    const struct {
        LRESULT code;
        std::initializer_list<int> keys;
        int answer;
        RecordingRoot* focus;  // afterwards
    } cases[] = {
        {DLGC_WANTTAB, {}, 0, b.get()},
        {0, {}, 1, a.get()},
        {0, {VK_SHIFT}, 1, b.get()},
        {DLGC_WANTMESSAGE, {}, 0, b.get()},
    };
    // Each case starts from the focus the one before left.
    for (const auto& c : cases) {
        dialogCode = c.code;
        setKeys(c.keys);
        // The Tab key is addressed to the child, so its WM_GETDLGCODE answer decides. DLGC_WANTTAB
        // or DLGC_WANTMESSAGE keeps Tab for the control, and preTranslate answers 0.
        MSG msg{child, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
        EXPECT_EQ(f.frame->preTranslate(&msg), c.answer) << c.code;
        EXPECT_EQ(f.window->focusComponent(), c.focus) << c.code;
    }
    // A message for a window outside the frame is not translated.
    MSG outside{GetDesktopWindow(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_EQ(f.frame->preTranslate(&outside), 0);

    Ref<RecordingMenu> menu(new RecordingMenu);
    menu->ids = {100};
    f.window->setMenu(menu.get());
    f.frame->setAccelerators("SAMPLEKEYS");
    ASSERT_NE(f.frame->accelerators(), nullptr);
    // Ctrl held and Q pressed make the accelerator that SAMPLEKEYS maps to command 100. It is
    // performed through the menu, and preTranslate answers 1.
    setKeys({VK_CONTROL});
    MSG key{f.handle, WM_KEYDOWN, 'Q', 0, 0, {0, 0}};
    EXPECT_EQ(f.frame->preTranslate(&key), 1);
    EXPECT_EQ(menu->performed, std::vector<int>{100});
    // Releases Ctrl so later tests do not see it held.
    setKeys({});
    DestroyWindow(child);
}

// The minimum client size is turned into a window size by adding the frame's non-client size. A
// 400x300 minimum with borders of 16 by 39 gives a 416x339 track size.
TEST(WinWindow, TheMinimumClientSizeBoundsTheTrackingSize) {
    Frame f;
    MINMAXINFO info{};
    f.send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The default is kept to show the second answer actually changed it.
    const LONG defaultWidth = info.ptMinTrackSize.x;
    f.window->setMinimumSize(Point(400, 300));
    f.send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    RECT outer, client;
    GetWindowRect(f.handle, &outer);
    GetClientRect(f.handle, &client);
    EXPECT_EQ(info.ptMinTrackSize.x, 400 + (outer.right - outer.left) - client.right);
    EXPECT_EQ(info.ptMinTrackSize.y, 300 + (outer.bottom - outer.top) - client.bottom);
    EXPECT_NE(info.ptMinTrackSize.x, defaultWidth);
}

TEST(WinWindow, TheMenuBarAndSystemMenuGoIntoTheWindow) {
    Frame f;
    f.window->setMenuBarByName("SAMPLEBAR");
    auto* bar = lookupAs<WinMenuBar>(f.window->menuBar(), WinMenuBar::access);
    ASSERT_NE(bar, nullptr);
    // The bar is attached to the native window as its menu.
    EXPECT_EQ(GetMenu(f.handle), bar->handle());
    ASSERT_GT(bar->entries().count(), 0);
    ASSERT_NE(bar->entries().at(0).get(), nullptr);
    // The bar's first entry wraps the window's system menu.
    EXPECT_EQ(bar->entries().at(0)->handle(), GetSystemMenu(f.handle, FALSE));
    // A null bar removes the native menu and the frame's menu bar.
    f.window->setMenuBar(nullptr);
    EXPECT_EQ(GetMenu(f.handle), nullptr);
    EXPECT_EQ(f.frame->menuBar(), nullptr);
}

TEST(WinWindow, TheEndOfTheSessionRunsTerminateOnce) {
    RecordingApplication app;
    Frame f;
    // 1 lets the session end.
    EXPECT_EQ(f.send(WM_QUERYENDSESSION), 1);
    // FALSE means the session goes on, so nothing is terminated.
    f.send(WM_ENDSESSION, FALSE);
    EXPECT_EQ(app.terminated, 0);
    f.send(WM_ENDSESSION, TRUE);
    // A second TRUE and the later terminateOnce must not call terminate again: the count stays 1.
    f.send(WM_ENDSESSION, TRUE);
    app.terminateOnce();  // the loader, once the main loop is over
    EXPECT_EQ(app.terminated, 1);
}

namespace {

// The sample's process id to match, and the first matching window, which stays null until one is
// found.
struct FindFrame {
    DWORD process;
    HWND found;
};

// Windows of other processes, other classes or hidden ones are skipped. Returning FALSE stops the
// enumeration at the first match. The 16-byte buffer holds the 10-character class name being
// compared.
BOOL CALLBACK findFrameOf(HWND window, LPARAM state) {
    auto* find = reinterpret_cast<FindFrame*>(state);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    if (process != find->process || std::string(name) != "::Window::" || !IsWindowVisible(window)) return TRUE;
    find->found = window;
    return FALSE;
}

}  // namespace

TEST(WinWindow, TheSampleWindowOpensWithItsMenuAndEndsTheProgramWhenClosed) {
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string program(module);
    // rfind plus one keeps the folder with its trailing backslash. With no backslash, npos plus
    // one wraps to 0 and only the file name is left.
    program = program.substr(0, program.rfind('\\') + 1) + "fwsample.exe";
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    // The process id makes the log name unique to this test run. The file is deleted first so a
    // stale log cannot meet the expectations.
    const std::string logPath = std::string(folder) + "fwsample-window-" + std::to_string(GetCurrentProcessId()) + ".log";
    DeleteFileA(logPath.c_str());
    testkit::ProgramRun run;
    ASSERT_TRUE(run.startWithArguments(program, "/window", {{"FWSAMPLE_LOG", logPath}})) << run.error();

    // Wait (10 s at most) for the visible frame window of the sample.
    FindFrame find{run.processId(), nullptr};
    run.waitFor(
        [&] {
            EnumWindows(findFrameOf, reinterpret_cast<LPARAM>(&find));
            return find.found != nullptr;
        },
        10000);
    EXPECT_NE(find.found, nullptr) << "the sample showed no window";
    if (find.found) {
        EXPECT_NE(GetMenu(find.found), nullptr);
        EXPECT_TRUE(GetWindowLongA(find.found, GWL_STYLE) & WS_THICKFRAME) << "resizable";
        char title[32] = {};
        GetWindowTextA(find.found, title, sizeof title);
        EXPECT_STREQ(title, "fwsample");
        // Posted, so this test does not block on the sample's handling of the close.
        PostMessageA(find.found, WM_CLOSE, 0, 0);
    }
    DWORD exitCode = 99;
    // If the sample has not ended within 10 s it is ended here, and a failure is recorded.
    if (!run.waitForExit(10000, &exitCode)) {
        ADD_FAILURE() << "the sample did not end";
        run.end();
    }
    EXPECT_EQ(exitCode, 0u);
    std::vector<std::string> log;
    std::ifstream in(logPath);
    for (std::string line; std::getline(in, line);) log.push_back(line);
    EXPECT_EQ(log, (std::vector<std::string>{"processArguments 2", "run", "window open", "window closed 0", "terminate"}));
    in.close();
    DeleteFileA(logPath.c_str());
}

TEST(WinWindow, TheActiveFrameWindowTakesQueuedKeysActivationAndTheCapture) {
    frameworktest::Watchdog watchdog;
    Frame f;
    Ref<RecordingMenu> menu(new RecordingMenu);
    menu->ids = {100};
    f.window->setMenu(menu.get());
    f.frame->setAccelerators("SAMPLEKEYS");
    f.window->open(1);
    ASSERT_EQ(GetActiveWindow(), f.handle);
    EXPECT_EQ(f.desktop->activeNative(), f.frame);
    EXPECT_EQ(f.desktop->lookup(Desktop::activeWindow), static_cast<Window*>(f.window.get()));
    f.root->log.clear();
    // WA_CLICKACTIVE has the value 2, which the root logs as "activate 2".
    f.send(WM_ACTIVATE, WA_CLICKACTIVE);
    EXPECT_EQ(f.root->log, std::vector<std::string>{"activate 2"});

    // A queued Ctrl+Q goes through the dispatcher's hooks to the accelerators.
    setKeys({VK_CONTROL});
    PostMessageA(f.handle, WM_KEYDOWN, 'Q', 0);
    // Unlike preTranslate in the Tab test, the key goes through the queue, so the dispatcher's
    // pump and its hooks run it.
    Event::Dispatcher::current()->pump();
    setKeys({});
    EXPECT_EQ(menu->performed, std::vector<int>{100});

    {
        // While the high-priority scope lives the active frame holds the capture. The block ends
        // the reference so the check after it sees the capture released.
        Ref<BusyScope> busy(BusyScope::createHigh());
        EXPECT_EQ(GetCapture(), f.handle) << "a high-priority scope captures the mouse for the active window";
    }
    EXPECT_EQ(GetCapture(), nullptr);

    // A capture someone else holds (a control tracking the mouse) is theirs:
    // the scope neither takes it nor lets it go.
    HWND tracker = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, f.handle, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(tracker, nullptr);
    SetCapture(tracker);
    {
        Ref<BusyScope> busy(BusyScope::createHigh());
        EXPECT_EQ(GetCapture(), tracker);
    }
    EXPECT_EQ(GetCapture(), tracker);
    ReleaseCapture();
    DestroyWindow(tracker);
}

TEST(WinWindow, TheProgramsScreenDesktopRunsTheAlertsModalMode) {
    // Empty hooks are installed before make so that only what make installs is seen. The earlier
    // hooks are restored right after.
    const AlertModalHooks before = setAlertModalHooks(AlertModalHooks{});
    Desktop* made = WinScreenDesktop::make();
    const AlertModalHooks wired = setAlertModalHooks(before);
    EXPECT_NE(wired.begin, nullptr);
    EXPECT_NE(wired.end, nullptr);
    // Removes the hooks the made desktop installed in the dispatcher.
    Event::Dispatcher::current()->removeHooksOf(made);
    // The dispatcher's reference went with the hook.
}
