/*
 * Makes the Windows screen the program's desktop. It registers the frame window class, creates
 * hidden frame windows and remembers the last one made, and runs the default message processing of
 * each frame that passes messages to messageHook. Modal levels use two lists: disabled_ holds each
 * disabled window with the state to restore, and levels_ holds, for each level, the index of that
 * level's anchor in disabled_. beginModal appends entries and disables windows; endModal removes
 * entries and re-enables windows. Alert dialogs and ModalScope find the desktop through lookup
 * with the access key; the file-level variables are shared by every frame.
 */
#include "WinScreenDesktop.h"

#include <new>

#include "Alert.h"
#include "CallbackHooks.h"
#include "Failure.h"
#include "WinEvent.h"
#include "WinGC.h"
#include "WinInputState.h"
#include "WinLoader.h"
#include "WinMenuBar.h"
#include "WinWindow.h"
#include "Window.h"

namespace framework {

namespace {
constexpr char kScreenAccess[] = "WinScreenDesktop::access";

// Caption and border (WS_BORDER, WS_DLGFRAME) and the marker bit cleared.
constexpr LONG kNoCaptionMask = static_cast<LONG>(0xFF3FFFFEu);
constexpr DWORD kKindFixed = 0x00CA0000;       // caption, system menu, minimise box
constexpr DWORD kKindResizable = 0x00CF0000;   // the overlapped window
constexpr int kClassBackground = COLOR_GRAYTEXT + 1;

// Set by createFrame and cleared by forgetFrameWindow, which the frame's destructor calls, so
// lastFrameWindow does not answer a deleted frame.
WinWindow* lastFrame = nullptr;
// The disabled window that WM_NCACTIVATE just moved. Its next WM_WINDOWPOSCHANGING keeps that
// z-order change and blocks only activation; the variable is then cleared.
HWND pendingZOrder = nullptr;
// Starts at 1. A first WM_ACTIVATEAPP that reports the program active therefore sends no resume;
// only transitions are reported.
int programActive = 1;

// Keeps windows of other processes out of raising and modal disabling by comparing process ids.
bool ownProcess(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

// Anchors a level on an alert dialog with anchor state 1. Does nothing when the made desktop is
// not a screen desktop.
void alertBegin(HWND dialog) {
    if (auto* screen = lookupAs<WinScreenDesktop>(Desktop::made(), WinScreenDesktop::access))
        screen->beginModal(dialog, 1);
}

void alertEnd(HWND dialog) {
    if (auto* screen = lookupAs<WinScreenDesktop>(Desktop::made(), WinScreenDesktop::access))
        screen->endModal(dialog);
}

WinScreenDesktop* currentScreen() { return lookupAs<WinScreenDesktop>(Desktop::current(), WinScreenDesktop::access); }

// Called before each frame is created. GetClassInfoA answers once the class exists, so
// registration happens once per module. A failing RegisterClassA throws kNoMemory.
void registerClass() {
    HINSTANCE module = GetModuleHandleA(nullptr);
    WNDCLASSA existing;
    if (GetClassInfoA(module, WinScreenDesktop::kWindowClass, &existing)) return;
    WNDCLASSA info{};
    info.style = CS_BYTEALIGNWINDOW;
    info.lpfnWndProc = frameWindowClassProc;
    info.hInstance = module;
    // WNDCLASS takes a system colour index plus one in place of a brush handle.
    info.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(kClassBackground));
    info.lpszClassName = WinScreenDesktop::kWindowClass;
    if (!RegisterClassA(&info)) fail(kNoMemory);
}
}  // namespace

const Key WinScreenDesktop::access(kScreenAccess);

LRESULT CALLBACK frameWindowClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        const LONG style = GetWindowLongA(window, GWL_STYLE);
        // The marker bit is read from the style the window was created with. SWP_FRAMECHANGED
        // makes the system recompute the non-client frame for the rewritten style.
        if (style & WinScreenDesktop::kNoCaption) {
            SetWindowLongA(window, GWL_STYLE, style & kNoCaptionMask);
            SetWindowPos(window, nullptr, 0, 0, 0, 0,
                         SWP_FRAMECHANGED | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

WinScreenDesktop::WinScreenDesktop() = default;

WinScreenDesktop* WinScreenDesktop::create() {
    // The dispatcher first: making it may fail, and nothing is made yet then.
    Event::Dispatcher* dispatcher = Event::Dispatcher::current();
    auto* desktop = throwIfNull(new (std::nothrow) WinScreenDesktop);
    // The desktop's lookup answers its input hook for Event::hook.
    dispatcher->pushHook(Event::hook, desktop);
    return desktop;
}

Desktop* WinScreenDesktop::make() {
    WinScreenDesktop* desktop = create();
    AlertModalHooks hooks;
    hooks.begin = alertBegin;
    hooks.end = alertEnd;
    setAlertModalHooks(hooks);
    return desktop;
}

WinWindow* WinScreenDesktop::lastFrameWindow() { return lastFrame; }

void WinScreenDesktop::forgetFrameWindow(WinWindow* frame) {
    if (lastFrame == frame) lastFrame = nullptr;
}

void WinScreenDesktop::origin(Point& result) { result = Point(0, 0); }

void WinScreenDesktop::extent(Point& result) {
    result = Point(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

void WinScreenDesktop::resolution(Point& result) {
    HDC screen = GetDC(nullptr);
    result = Point(GetDeviceCaps(screen, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
}

GC* WinScreenDesktop::graphicsContext() { return throwIfNull(new (std::nothrow) WinScreenGC); }

// Windows without a WinWindow peer are ignored. A null bar, from no menu bar or one that is not a
// WinMenuBar, removes the frame's menu.
void WinScreenDesktop::windowChanged(Window* window) {
    auto* frame = lookupAs<WinWindow>(window, WinWindow::access);
    if (!frame) return;
    auto* bar = lookupAs<WinMenuBar>(window->menuBar(), WinMenuBar::access);
    frame->setSystemMenu(bar);
    frame->setMenuBar(bar);
}

WindowPeer* WinScreenDesktop::createWindow(int kind) {
    // WS_CLIPCHILDREN keeps drawing in the frame off its child windows.
    return createFrame((kind == 1 ? kKindFixed : kKindResizable) | WS_CLIPCHILDREN, nullptr);
}

WinWindow* WinScreenDesktop::createFrame(DWORD style, WinHwnd* owner) {
    registerClass();
    WinWindow* frame = new (std::nothrow) WinWindow(this);
    // A throwing WinWindow::create deletes the half-made frame and throws kCleanedUp. lastFrame
    // changes only on success.
    if (!frame) fail(kCleanedUp);
    try {
        frame->create(kWindowClass, style, 0, owner, nullptr);
    } catch (...) {
        deleteObject(frame);
        fail(kCleanedUp);
    }
    lastFrame = frame;
    return frame;
}

void WinScreenDesktop::quit(int code) {
    if (closeAll()) PostQuitMessage(code);
}

InputState* WinScreenDesktop::makeInputState() { return throwIfNull(new (std::nothrow) WinInputState); }

void WinScreenDesktop::finishClose(Window* window) {
    auto* frame = lookupAs<WinWindow>(window, WinWindow::access);
    // A window whose native window is already gone skips destroyNative.
    if (frame && frame->handle()) destroyNative(frame->handle());
    // A window without native window, or one whose destruction failed, is
    // closed all the same.
    Desktop::finishClose(window);
}

void WinScreenDesktop::bringToTop(HWND window) {
    // SetForegroundWindow can bring the window in front of other processes' windows.
    // SetActiveWindow only activates among the calling thread's windows.
    if (WinLoader::platform() != 0) {
        SetForegroundWindow(window);
    } else {
        SetActiveWindow(window);
    }
}

void WinScreenDesktop::activateWindow(HWND window) {
    // Only a minimised window is opened: a maximised one stays maximised.
    if (IsWindowVisible(window) && IsIconic(window)) OpenIcon(window);
    bringToTop(window);
}

void WinScreenDesktop::destroyNative(HWND window) { DestroyWindow(window); }

WinHwnd* WinScreenDesktop::activeNative() {
    HWND window = GetActiveWindow();
    WinHwnd* object = WinHwnd::objectFor(window);
    // The walk skips popups down the z-order. For example, an active popup over its owner frame
    // answers the frame when the frame is the next window. The walk ends with null at the first
    // window that has no object.
    while (object && (GetWindowLongA(window, GWL_STYLE) & WS_POPUP)) {
        window = GetWindow(window, GW_HWNDNEXT);
        object = WinHwnd::objectFor(window);
    }
    return object;
}

void WinScreenDesktop::messageHook(WinWindow* frame, MessageFrame& message) {
    HWND window = frame->handle();
    switch (message.message) {
    case WM_ACTIVATE: {
        const int state = LOWORD(message.wParam);
        if (Window* w = frame->window()) {
            // Held so that passStateToRoot cannot free the Window while it runs.
            Ref<Object> held(w);
            w->passStateToRoot(state);
        }
        // LOWORD 0 means deactivation. Activation is reported every time. A deactivation is
        // reported only when no framework window is active any more.
        if (state != 0 || !lookup(Desktop::activeWindow)) changed(Desktop::activeWindow);
        break;
    }
    case WM_ACTIVATEAPP: {
        const int active = message.wParam != 0;
        if (active != programActive) {
            programActive = active;
            changed(active ? Desktop::resume : Desktop::suspend);
        }
        break;
    }
    case WM_WINDOWPOSCHANGING: {
        auto* position = reinterpret_cast<WINDOWPOS*>(message.lParam);
        // Disabled frames may not be activated. Normally their z-order stays put too, which keeps
        // them behind the modal window; the one window WM_NCACTIVATE placed is the exception.
        if (position && position->hwnd == window && !IsWindowEnabled(window)) {
            if (window == pendingZOrder) {
                pendingZOrder = nullptr;
                position->flags |= SWP_NOACTIVATE;
            } else {
                position->flags |= SWP_NOZORDER | SWP_NOACTIVATE;
            }
        }
        break;
    }
    case WM_NCACTIVATE:
        // The user activated a window that a modal level disabled. Enabled windows above it are
        // raised, and it is placed just below the lowest of them. When none was raised, last is
        // null, which SetWindowPos takes as HWND_TOP. The default processing is skipped.
        if (message.wParam && !IsWindowEnabled(window)) {
            HWND last = raiseEnabledWindows(window);
            pendingZOrder = window;
            SetWindowPos(window, last, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
            message.result = 0;
            return;
        }
        break;
    case WM_ENTERIDLE:
        // For MSGF_DIALOGBOX, lParam is the dialog's handle. The idle notice is handed to the
        // dialog itself, and the default processing is skipped.
        if (message.wParam == MSGF_DIALOGBOX) {
            SendMessageA(reinterpret_cast<HWND>(message.lParam), WM_ENTERIDLE, 0, message.lParam);
            return;
        }
        break;
    default:
        break;
    }
    frame->callDefault(message);
}

HWND WinScreenDesktop::raiseEnabledWindows(HWND stop) {
    HWND previous = nullptr;
    // The first qualifying window is brought to the top, and each later one is placed right below
    // the previous one, so their order is kept. Example: from the top A (enabled), B (another
    // process), C (enabled), then stop: A goes on top, C goes under A, and C is answered.
    for (HWND w = GetTopWindow(nullptr); w && w != stop; w = GetWindow(w, GW_HWNDNEXT)) {
        if (!IsWindowVisible(w) || !IsWindowEnabled(w) || !ownProcess(w)) continue;
        if (!previous) {
            bringToTop(w);
        } else {
            SetWindowPos(w, previous, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
        }
        previous = w;
    }
    return previous;
}

// Searches from the end and answers -1 when the window is not listed.
int WinScreenDesktop::indexOf(HWND window) const {
    for (int i = disabled_.count() - 1; i >= 0; --i)
        if (disabled_.at(i).window == window) return i;
    return -1;
}

BOOL CALLBACK WinScreenDesktop::collectWindow(HWND window, LPARAM self) {
    auto* desktop = reinterpret_cast<WinScreenDesktop*>(self);
    if (!IsWindowVisible(window) || (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) || !ownProcess(window)) return TRUE;
    // Windows already listed are skipped: the new anchor and windows of lower levels appear once
    // only.
    if (desktop->indexOf(window) >= 0) return TRUE;
    try {
        desktop->disabled_.append({window, static_cast<short>(IsWindowEnabled(window) ? 1 : 0)});
    } catch (...) {
        // The flag tells beginModal that the list is short. FALSE stops EnumWindows.
        desktop->listFailed_ = true;
        return FALSE;
    }
    return TRUE;
}

void WinScreenDesktop::beginModal(HWND anchor, int anchorState) {
    // Takes the anchor out of any level it is already in before it is listed again.
    endModal(anchor);
    // start is the anchor of the level below, or 0. The disabling loop begins there, so that
    // anchor is disabled too.
    const int start = levels_.count() ? levels_.at(levels_.count() - 1) : 0;
    const int before = disabled_.count();
    levels_.append(-1);
    listFailed_ = false;
    bool listed = false;
    try {
        disabled_.append({anchor, static_cast<short>(anchorState & 0xFFFF)});
        listed = EnumWindows(collectWindow, reinterpret_cast<LPARAM>(this)) && !listFailed_;
    } catch (...) {
        listed = false;
    }
    if (!listed) {
        while (disabled_.count() > before) disabled_.removeAt(disabled_.count() - 1);
        // On failure every entry appended here is removed with the level, and kNoMemory is thrown.
        levels_.removeAt(levels_.count() - 1);
        fail(kNoMemory);
    }
    const int end = disabled_.count() - 1;
    levels_.at(levels_.count() - 1) = end;
    // Example with no levels: anchor A lands at 0, B and C are collected at 1 and 2. The swap
    // gives C, B, A with levels_ [2], and C and B are disabled. A next anchor D with new window E
    // gives C, B, A, E, D with levels_ [2, 4], disabling A and E.
    if (before >= start && before < end) {
        // Every level ends with its anchor.
        const Disabled anchorEntry = disabled_.at(before);
        disabled_.at(before) = disabled_.at(end);
        disabled_.at(end) = anchorEntry;
    }
    for (int i = start; i < end; ++i) EnableWindow(disabled_.at(i).window, FALSE);
    // One input hook push per level; endModal removes it when that level's anchor ends.
    Event::Dispatcher::current()->pushHook(inactiveHook, this);
}

void WinScreenDesktop::endModal(HWND window) {
    const int k = indexOf(window);
    if (k < 0) return;
    disabled_.removeAt(k);
    int j = 0;
    while (j < levels_.count() && levels_.at(j) < k) ++j;
    if (j == levels_.count()) return;
    if (levels_.at(j) == k) {
        Event::Dispatcher::current()->removeHook(inactiveHook, this);
        levels_.removeAt(j);
    }
    // Anchors above the removed entry move down one place.
    for (int l = j; l < levels_.count(); ++l) --levels_.at(l);
    // Returns when the window was only disabled by a level, or anchored a lower one: levels above
    // still need their windows disabled.
    if (j != levels_.count()) return;
    // Top level ended. Example: C, B, A, E, D with levels [2, 4]; endModal(D) leaves levels [2]; E
    // is restored and removed; A is re-enabled with its saved state but stays listed as its
    // level's anchor.
    if (j > 0) {
        const int p = levels_.at(j - 1);
        for (int i = disabled_.count() - 1; i > p; --i) {
            EnableWindow(disabled_.at(i).window, disabled_.at(i).saved);
            disabled_.removeAt(i);
        }
        EnableWindow(disabled_.at(p).window, disabled_.at(p).saved);
    } else {
        for (int i = disabled_.count() - 1; i >= 0; --i) EnableWindow(disabled_.at(i).window, disabled_.at(i).saved);
        disabled_.clear();
    }
}

void* WinScreenDesktop::lookup(const Key& key) {
    if (key == access) return this;
    if (key == Event::hook || key == inactiveHook) return static_cast<EventHook*>(&hook_);
    if (key == Desktop::activeWindow) {
        auto* frame = dynamic_cast<WinWindow*>(activeNative());
        return frame ? frame->window() : nullptr;
    }
    return Desktop::lookup(key);
}

// Answers 1 when the active frame consumed the key. Answers 0 when no framework window is active
// or the message has no native record.
int WinScreenDesktop::InputHook::handle(Object& message) {
    WinHwnd* native = desktop_->activeNative();
    if (!native) return 0;
    auto* record = static_cast<WinEvent::Message*>(message.lookup(WinEvent::self));
    if (!record) return 0;
    return native->preTranslate(&record->msg) ? 1 : 0;
}

HWND ModalScope::begin() {
    WinScreenDesktop* screen = currentScreen();
    if (!owner_) {
        WinHwnd* active = screen ? screen->activeNative() : nullptr;
        if (!active) return nullptr;
        owner_ = active->handle();
    }
    // Anchor state 0: ending a level above leaves the owner disabled while the system dialog runs.
    // Without a screen desktop, the owner is answered and no level is made.
    if (screen) screen->beginModal(owner_, 0);
    return owner_;
}

void ModalScope::end() {
    // Without an owner, begin made no level, so there is nothing to end.
    if (!owner_) return;
    try {
        callbackEntryHook();
        if (WinScreenDesktop* screen = currentScreen()) screen->endModal(owner_);
    } catch (...) {
        // runs from clean-up paths: nothing may leave it
    }
}

}  // namespace framework
