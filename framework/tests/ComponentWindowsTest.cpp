// Native windows behind components: a context menu shown, read and picked
// from the keyboard by a second thread; popup windows and their owner; the
// dialog title, combo items and window font of a component, in a frame
// window and in a dialog.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <set>
#include <vector>

#include "Application.h"
#include "Command.h"
#include "ComponentWindows.h"
#include "ContainerWindow.h"
#include "Dialog.h"
#include "DialogItem.h"
#include "Event.h"
#include "RecordingRoot.h"
#include "Ref.h"
#include "Watchdog.h"
#include "WinDialog.h"
#include "WinEvent.h"
#include "WinGC.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"

using namespace framework;
using frameworktest::RecordingRoot;

namespace {

// Answers the menu's item states from two fields: an id is enabled only while it is in ids, and
// checked only when it equals selected. With ids {201, 203} and selected 201, item 201 is enabled
// and checked, 202 grayed, and 203 enabled but unchecked.
class RecordingMenu : public Command {
public:
    std::set<int> ids;
    int selected = 0;
    std::vector<int> performed;
    // Zero makes perform return 1. Any other value is thrown as an int after the id is recorded,
    // so performed still lists the id of a command that failed.
    int throwOnPerform = 0;
    int perform(int id, Object*) override {
        performed.push_back(id);
        if (throwOnPerform) throw throwOnPerform;
        return 1;
    }
    int canPerform(int id, Object*) override { return ids.count(id) ? 1 : 0; }
    int isSelected(int id) override { return id == selected; }
    int accepts(int id) override { return ids.count(id) ? 1 : 0; }
};

class RecordingApplication : public Application {
public:
    // Collects every code the framework reports, so a test can check that a code thrown by a
    // command arrived here exactly once.
    void reportError(int code) override { errors.push_back(code); }
    std::vector<int> errors;
};

struct Frame {
    // Builds the loader, then installs the screen desktop, then creates a container window on it
    // with a RecordingRoot as its root. handle is the native window behind that container.
    Frame() : desktop(WinScreenDesktop::create()) {
        new WinLoader(GetModuleHandleA(nullptr));
        Desktop::install(desktop);
        window = ContainerWindow::create(nullptr, desktop);
        root = new RecordingRoot;
        window->setRoot(root.get());
        handle = lookupAs<WinWindow>(window.get(), WinWindow::access)->handle();
    }
    ~Frame() {
        // Checks that the native window still exists before destroying it, because a test may
        // already have destroyed it. After that the desktop's event hooks are removed and the
        // desktop is uninstalled, so no later Frame finds this one's hooks or desktop.
        if (IsWindow(handle)) DestroyWindow(handle);
        window.release();
        Event::Dispatcher::current()->removeHooksOf(desktop);
        Desktop::install(nullptr);
        frameworktest::drainQueue();
    }
    WinScreenDesktop* desktop;
    Ref<ContainerWindow> window;
    Ref<RecordingRoot> root;
    HWND handle = nullptr;
};

// Waits for the shown popup menu, reads the states of its ids, then types
// the keys into it.
struct MenuPicker {
    std::vector<WPARAM> keys;
    // Filled by the picker thread in the order 201, 202, 203, and only once the menu window has
    // been found; it stays empty if the menu never appears.
    std::vector<UINT> states;  // of 201, 202, 203
    // A manual-reset event that starts unsignalled. Once it is set it stays set, so the polling
    // loop sees it on every later wait.
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;

    // A second thread is needed because showContextMenu runs the menu loop on the test thread and
    // does not return until the menu closes.
    void start() { thread = CreateThread(nullptr, 0, run, this, 0, nullptr); }
    // Sets stop before the join, so a thread still polling for a menu that never appeared gives up
    // instead of looping forever. Both handles are closed only after the thread has ended.
    void finish() {
        SetEvent(stop);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(stop);
    }
    static DWORD WINAPI run(void* self) {
        auto* p = static_cast<MenuPicker*>(self);
        HWND shown = nullptr;
        // The menu's window appears once the menu loop runs.
        while (!(shown = FindWindowA("#32768", nullptr)) || !IsWindowVisible(shown)) {
            if (WaitForSingleObject(p->stop, 5) == WAIT_OBJECT_0) return 0;
        }
        // MN_GETHMENU returns the HMENU shown by the menu window, so the states are read from the
        // same menu the user would see.
        auto menu = reinterpret_cast<HMENU>(SendMessageA(shown, MN_GETHMENU, 0, 0));
        for (UINT id : {201u, 202u, 203u}) p->states.push_back(GetMenuState(menu, id, MF_BYCOMMAND));
        for (WPARAM key : p->keys) {
            // The keys are posted rather than sent, so the menu loop on the test thread handles
            // them in order. The key-down lParam carries a repeat count of 1; the key-up lParam
            // also sets the previous-state and transition bits, as a real key release would.
            PostMessageA(shown, WM_KEYDOWN, key, 1);
            PostMessageA(shown, WM_KEYUP, key, 0xC0000001);
        }
        return 0;
    }
};

}  // namespace

// Each case builds its own application, frame and menu: VK_UP with nothing highlighted wraps to
// the last item, 203; VK_DOWN takes the first, 201, whose command then throws -5, which must reach
// the application once; VK_ESCAPE closes the menu without performing anything.
TEST(ShellUtilities, ContextMenuShowsStatesAndPerformsTheChosenCommand) {
    struct Case {
        std::vector<WPARAM> keys;
        std::vector<int> performed;
        int thrown;  // by the command, and reported
    };
    const Case cases[] = {
        {{VK_UP, VK_RETURN}, {203}, 0},  // up from nothing: the last item
        {{VK_DOWN, VK_RETURN}, {201}, -5},
        {{VK_ESCAPE}, {}, 0},
    };
    for (const Case& c : cases) {
        RecordingApplication app;
        Frame f;
        Ref<RecordingMenu> menu(new RecordingMenu);
        menu->ids = {201, 203};
        menu->selected = 201;
        // Zero for a case means the command returns normally.
        menu->throwOnPerform = c.thrown;
        f.window->setMenu(menu.get());
        ShowWindow(f.handle, SW_SHOW);
        Event event(f.root.get());

        frameworktest::Watchdog watchdog(10);
        MenuPicker picker;
        picker.keys = c.keys;
        picker.start();
        // Blocks until the picker's keys pick an item or close the menu. At (5, 5) the menu opens
        // over the frame, which ShowWindow has just shown.
        showContextMenu("SAMPLECONTEXT", event, Point{5, 5});
        picker.finish();

        // The state checks below index the vector, so they only make sense once all three states
        // were read.
        ASSERT_EQ(picker.states.size(), 3u);
        EXPECT_EQ(picker.states[0] & (MF_GRAYED | MF_CHECKED), UINT(MF_CHECKED)) << "performable and selected";
        EXPECT_EQ(picker.states[1] & MF_GRAYED, UINT(MF_GRAYED)) << "not performable";
        EXPECT_EQ(picker.states[2] & (MF_GRAYED | MF_CHECKED), 0u);
        EXPECT_EQ(menu->performed, c.performed);
        EXPECT_EQ(app.errors, c.thrown ? std::vector<int>{c.thrown} : std::vector<int>{});
    }
    // A missing resource shows nothing.
    Frame f;
    Event event(f.root.get());
    showContextMenu("NOSUCHMENU", event, Point{0, 0});
}

TEST(ShellUtilities, PopupWindowHasNoCaptionAndTheComponentsOwner) {
    Frame f;
    for (bool owned : {true, false}) {
        Ref<ContainerWindow> popup(createPopupWindow(owned ? f.root.get() : nullptr));
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->desktop(), f.desktop);
        HWND window = lookupAs<WinWindow>(popup.get(), WinWindow::access)->handle();
        // With a component, the popup is owned by that component's frame window; with null, it has
        // no owner.
        EXPECT_EQ(GetWindow(window, GW_OWNER), owned ? f.handle : nullptr);
        const LONG style = GetWindowLongA(window, GWL_STYLE);
        // WS_CAPTION includes WS_BORDER, so masking out the border bit leaves only the
        // dialog-frame bit to test.
        EXPECT_EQ(style & WS_CAPTION & ~WS_BORDER, 0);
        EXPECT_NE(style & WS_CLIPCHILDREN, 0);
        // Sizes the window to 120 by 80 so that its outer size can be compared with its client
        // area. The client rectangle starts at 0, 0, so its right and bottom are its width and
        // height.
        SetWindowPos(window, nullptr, 0, 0, 120, 80, SWP_NOZORDER | SWP_NOACTIVATE);
        RECT outer, inner;
        GetWindowRect(window, &outer);
        GetClientRect(window, &inner);
        EXPECT_EQ(outer.right - outer.left, inner.right) << "no border";
        EXPECT_EQ(outer.bottom - outer.top, inner.bottom) << "no caption";
        DestroyWindow(window);
    }
}

// A popup (the media bar's volume slider) is shown without taking
// activation from its owner, however it is brought forward.
TEST(ShellUtilities, APopupWindowLeavesActivationWithItsOwner) {
    frameworktest::Watchdog watchdog;
    Frame f;
    // Opening the frame makes it the active window, as the ASSERT below requires.
    f.window->open(1);
    ASSERT_EQ(GetActiveWindow(), f.handle);
    Ref<ContainerWindow> popup(createPopupWindow(f.root.get()));
    ASSERT_TRUE(popup);
    HWND window = lookupAs<WinWindow>(popup.get(), WinWindow::access)->handle();
    popup->open(1);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetActiveWindow(), f.handle);
    // Bringing the popup to the front must still leave the frame as the active window.
    popup->peer()->bringToFront();
    EXPECT_EQ(GetActiveWindow(), f.handle);
    // The desktop's record of the active native window must also still be the frame's WinWindow.
    EXPECT_EQ(f.desktop->activeNative(), lookupAs<WinWindow>(f.window.get(), WinWindow::access));
    // The popup leaves the desktop before its native window is destroyed.
    popup->leaveDesktop();
    DestroyWindow(window);
}

namespace {

// A combo box component: a native control of its own.
class ComboPart : public RecordingRoot, public WinHwnd {};

}  // namespace

TEST(ShellUtilities, DialogTextComboItemsAndWindowFont) {
    Frame f;
    // Setting the dialog text on a component in a frame sets the frame window's caption.
    setDialogText(f.root.get(), "Settings");
    char title[32] = {};
    GetWindowTextA(f.handle, title, sizeof title);
    EXPECT_STREQ(title, "Settings");

    Ref<ComboPart> combo(new ComboPart);
    // Created without CBS_SORT, so added strings keep their order and addComboString returns each
    // string's zero-based index.
    combo->create("COMBOBOX", WS_CHILD | CBS_DROPDOWNLIST, 0, lookupAs<WinWindow>(f.window.get(), WinWindow::access),
                  nullptr);
    EXPECT_EQ(addComboString(combo.get(), "one"), 0);
    EXPECT_EQ(addComboString(combo.get(), "two"), 1);
    EXPECT_EQ(SendMessageA(combo->handle(), CB_GETCOUNT, 0, 0), 2);
    resetCombo(combo.get());
    EXPECT_EQ(SendMessageA(combo->handle(), CB_GETCOUNT, 0, 0), 0);
    // The native combo is destroyed here, by hand, and not left to the Ref. A component with no
    // window at all gets CB_ERR back.
    combo->destroyWindow();
    RecordingRoot loose;
    EXPECT_EQ(addComboString(&loose, "x"), CB_ERR) << "no window";

    // A memory DC starts with a default font, saved in before, that each check falls back to or
    // restores.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ before = GetCurrentObject(dc, OBJ_FONT);
    {
        WinGC gc(dc, nullptr);
        // WM_GETFONT returns null while the window uses the system font. In that case
        // selectWindowFont must leave the DC's current font as it was.
        auto font = reinterpret_cast<HGDIOBJ>(SendMessageA(f.handle, WM_GETFONT, 0, 0));
        selectWindowFont(gc, f.root.get());
        EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font ? font : before);
        // Puts the DC's original font back so that each check starts from the same state.
        SelectObject(dc, before);
    }
    // A frame window with a font of its own: the font comes through a
    // component shown in it and through the window object itself.
    HFONT own = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            DEFAULT_QUALITY, DEFAULT_PITCH, "");
    ASSERT_NE(own, nullptr);
    // lParam 0 sets the font without redrawing the window.
    SendMessageA(f.handle, WM_SETFONT, reinterpret_cast<WPARAM>(own), 0);
    struct Case {
        const char* name;
        Object* source;
    } cases[] = {{"a component", f.root.get()}, {"the window", f.window.get()}, {"nothing", nullptr}};
    for (const Case& c : cases) {
        WinGC gc(dc, nullptr);
        selectWindowFont(gc, c.source);
        // Both the root and the window object lead to the frame's font. A null source leaves the
        // DC's font unchanged.
        EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), c.source ? own : before) << c.name;
        SelectObject(dc, before);
    }
    // The window is told to stop using the font before the font is deleted.
    SendMessageA(f.handle, WM_SETFONT, 0, 0);
    DeleteObject(own);
    DeleteDC(dc);
}

TEST(ShellUtilities, AComponentInADialogUsesItsWrapperItemAndTheDialog) {
    Frame f;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_UPDOWN_CLASS};
    // The up-down class is registered before the dialog is created from its resource, since
    // creating a dialog needs every control class it names.
    InitCommonControlsEx(&controls);
    Ref<Dialog> dialog(openDialogByName("CONTROLSAMPLE"));
    dialog->open();
    HWND window = lookupAs<WinDialog>(dialog.get(), WinDialog::access)->handle();
    Ref<RecordingRoot> hosted(new RecordingRoot);
    // Hosting the component in item 106's wrapper makes that item's control the component's native
    // window.
    lookupAs<WrapperItem>(dialog->item(106), DialogItem::wrapper)->setComponent(hosted.get());
    EXPECT_EQ(nativeWindowOf(hosted.get()), GetDlgItem(window, 106));

    // The text goes to the dialog that holds the item, not to the item's own control.
    setDialogText(hosted.get(), "Options");
    char title[32] = {};
    GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ(title, "Options");

    Ref<ContainerWindow> popup(createPopupWindow(hosted.get()));
    HWND popupWindow = lookupAs<WinWindow>(popup.get(), WinWindow::access)->handle();
    // The popup is owned by the dialog window, not by the item control.
    EXPECT_EQ(GetWindow(popupWindow, GW_OWNER), window);
    DestroyWindow(popupWindow);

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ before = GetCurrentObject(dc, OBJ_FONT);
    {
        WinGC gc(dc, nullptr);
        selectWindowFont(gc, hosted.get());
        // Going through the item, the component's font is the dialog's font.
        EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), reinterpret_cast<HGDIOBJ>(SendMessageA(window, WM_GETFONT, 0, 0)))
            << "the dialog's font, through the item";
        SelectObject(dc, before);
    }
    DeleteDC(dc);
    dialog->close();
}
