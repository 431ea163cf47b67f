/*
 * Acts as the native frame window behind a framework Window. handleMessage sends each message to a
 * handler of its own or to hook, which hands it to the screen desktop's messageHook, or to the
 * default processing when there is no desktop. Handlers hold window_ with a Ref while calling into
 * it, since such a call may drop the Window's last reference. Deletion follows the native window:
 * deleteSelf asks the desktop to destroy it and, when the handle remains, leaves deletion to
 * destroyed through released_. The file-wide sizeDepth keeps layout-caused size messages from
 * re-entering layout.
 */
#include "WinWindow.h"

#include <new>

#include "Application.h"
#include "Command.h"
#include "ContainerWindow.h"
#include "Cursor.h"
#include "Failure.h"
#include "WinGC.h"
#include "WinIcon.h"
#include "WinLoader.h"
#include "WinMenu.h"
#include "WinMenuBar.h"
#include "WinScreenDesktop.h"
#include "Window.h"

namespace framework {

namespace {
constexpr char kWinWindowAccess[] = "WinWindow::access";

// How deep size notifications are nested, across every frame window: a
// notification that arrives while one is handled (layout code resizing the
// window) is dropped.
int sizeDepth = 0;

struct DepthScope {
    // Decrements in the destructor, so an exception leaves the count balanced.
    DepthScope() { ++sizeDepth; }
    ~DepthScope() { --sizeDepth; }
};

Point clientSize(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    // GetClientRect gives left and top 0, so this is the client width and height.
    return Point(r.right - r.left, r.bottom - r.top);
}

// Maps WM_SETCURSOR hit codes outside the client area. Corners and edges get the matching sizing
// cursor; everything else gets the arrow.
int systemCursorFor(int hitCode) {
    switch (hitCode) {
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return 32643;  // IDC_SIZENESW
    case HTSIZE:
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return 32642;  // IDC_SIZENWSE
    case HTTOP:
    case HTBOTTOM:
        return 32645;  // IDC_SIZENS
    case HTLEFT:
    case HTRIGHT:
        return 32644;  // IDC_SIZEWE
    default:
        return 32512;  // IDC_ARROW
    }
}
}  // namespace

const Key WinWindow::access(kWinWindowAccess);

WinWindow::WinWindow(WinScreenDesktop* desktop) : desktop_(desktop) {}

WinWindow::~WinWindow() {
    // Keeps lastFrameWindow from answering this frame once it is deleted.
    WinScreenDesktop::forgetFrameWindow(this);
    icon_.release();
    menuBar_.release();
}

void WinWindow::deleteSelf() {
    // Cleared first so that messages during destruction no longer reach the Window.
    window_ = nullptr;
    if (handle() && desktop_) {
        desktop_->destroyNative(handle());
        // A handle still set after destroyNative means deletion is left to destroyed through
        // released_; otherwise the object is deleted here.
        if (handle()) {
            released_ = true;  // freed when its WM_DESTROY comes
            return;
        }
    }
    delete this;
}

void* WinWindow::lookup(const Key& key) {
    if (key == access) return this;
    return DisplaySurface::lookup(key);
}

// Menus, accelerators, icon.

void WinWindow::setMenuBar(WinMenuBar* menuBar) {
    if (menuBar == menuBar_.get()) return;
    // The old bar is held until after SetMenu. Its menu goes away with the bar, so it must not be
    // the window's menu at that point.
    Ref<WinMenuBar> old(std::move(menuBar_));
    menuBar_.assign(menuBar);
    if (handle()) SetMenu(handle(), menuBar ? menuBar->handle() : nullptr);
}

void WinWindow::setSystemMenu(WinMenuBar* menuBar) {
    // Needs a native window and a bar with entries, since entry 0 is the system menu's place. A
    // missing system menu empties that entry.
    if (!handle() || !menuBar || menuBar->entries().count() == 0) return;
    HMENU system = GetSystemMenu(handle(), FALSE);
    if (!system) {
        menuBar->setSystemMenu(nullptr);
        return;
    }
    Ref<WinMenu> wrapped(WinMenu::create(system));
    menuBar->setSystemMenu(wrapped.get());
}

void WinWindow::setAccelerators(const char* name) {
    WinLoader* loader = WinLoader::current();
    // Null without a loader. preTranslate uses the table.
    accelerators_ = loader ? loader->loadAccelerators(name) : nullptr;
}

void WinWindow::setIcon(WinIcon* icon) {
    icon_.assign(icon);
    // WM_SETICON is sent only when WinLoader::windowsVersion() is at least 1024. icon_ also serves
    // the minimised paint and WM_QUERYDRAGICON.
    if (WinLoader::windowsVersion() >= 1024 && handle())
        SendMessageA(handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon ? icon->icon() : nullptr));
}

// WindowPeer.

void WinWindow::attachWindow(Window* window) { window_ = window; }
const char* WinWindow::text() { return WinHwnd::text(); }
Rectangle WinWindow::frameRect() { return WinHwnd::frameRect(); }
void WinWindow::setText(const char* text) { WinHwnd::setText(text); }

bool WinWindow::minimisedOrMaximised() const { return IsIconic(handle()) || IsZoomed(handle()); }

void WinWindow::setClientExtent(Point size) {
    // Size requests are dropped while the window is minimised or maximised.
    if (!minimisedOrMaximised()) WinHwnd::setClientExtent(size);
}

void WinWindow::setFrameRect(const Rectangle& frame, int) {
    if (!minimisedOrMaximised()) WinHwnd::setFrameRect(frame);
}

void WinWindow::bringToFront() {
    // Popup frames are never activated from here.
    if (popup_) return;
    if (desktop_ && handle()) desktop_->activateWindow(handle());
}

void WinWindow::show() { WinHwnd::show(); }
void WinWindow::hide() { WinHwnd::hide(); }
int WinWindow::isVisible() { return WinHwnd::isVisible(); }

int WinWindow::holdsFocus() {
    HWND focus = GetFocus();
    if (!handle() || !focus) return 0;
    if (focus == handle()) return 1;
    // Focus on a child control is moved onto the frame itself, and 1 is answered.
    if (IsChild(handle(), focus)) {
        SetFocus(handle());
        return 1;
    }
    return 0;
}

void WinWindow::scroll(const Rectangle& area, Point delta) { WinHwnd::scroll(area, delta); }
void WinWindow::validate(const Rectangle* area) { WinHwnd::validate(area); }
void WinWindow::invalidate(const Rectangle* area) { WinHwnd::invalidate(area); }
void WinWindow::update() { WinHwnd::update(); }

// The client area as a surface.

void WinWindow::origin(Point& result) { result = clientOrigin(); }
void WinWindow::extent(Point& result) { result = clientExtent(); }

void WinWindow::resolution(Point& result) {
    HDC dc = GetDC(handle());
    result = Point(GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY));
    ReleaseDC(handle(), dc);
}

GC* WinWindow::graphicsContext() {
    // No context without a native window.
    if (!handle()) return nullptr;
    return throwIfNull(new (std::nothrow) WinWindowGC(handle()));
}

// Messages.

void WinWindow::hook(MessageFrame& frame) {
    if (desktop_) {
        desktop_->messageHook(this, frame);
    } else {
        callDefault(frame);
    }
}

void WinWindow::reflect(HWND control, MessageFrame& frame) {
    // Messages from a child with an object go to that object; others take the frame's default
    // path.
    if (WinHwnd* object = WinHwnd::objectFor(control)) {
        object->handleReflected(frame);
    } else {
        hook(frame);
    }
}

void WinWindow::handleMessage(MessageFrame& frame) {
    switch (frame.message) {
    case WM_DESTROY:
        destroyed(frame);
        return;
    case WM_SIZE:
    case WM_SIZING:
        sizeNotification(frame);
        return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The Window gets 1 for WM_SETFOCUS and 0 for WM_KILLFOCUS, and then the default
        // processing runs.
        if (window_) window_->focusChanged(frame.message == WM_SETFOCUS ? 1 : 0);
        hook(frame);
        return;
    case WM_PAINT:
        paint(frame);
        return;
    case WM_CLOSE:
        if (window_) {
            Ref<Object> held(window_);
            // The capture is dropped before close, so a refusal does not leave the mouse captured.
            // The default processing, which destroys the window, is reached only when close
            // returns.
            ReleaseCapture();
            window_->close();  // a refusal throws and ends the message here
        }
        hook(frame);
        return;
    case WM_QUERYENDSESSION:
        // The frame always agrees to end the session.
        frame.result = 1;
        return;
    case WM_ENDSESSION:
        // The session ends without the main loop coming back: settings are
        // written now, and the loader's own terminate is skipped.
        if (frame.wParam) {
            if (Application* app = Application::current()) {
                try {
                    app->terminateOnce();
                } catch (...) {
                    // the session ends all the same
                }
            }
        }
        hook(frame);
        return;
    case WM_ERASEBKGND:
        eraseBackground(frame);
        return;
    case WM_SETCURSOR:
        // Set before chooseCursor, which may return early. Answering TRUE stops the system from
        // setting a cursor itself.
        frame.result = 1;
        chooseCursor(frame);
        return;
    case WM_GETMINMAXINFO: {
        // The default processing fills the structure first. The minimum client size then has the
        // frame overhead added. Example: a minimum of 200x100 on a 216x139 frame around a 200x100
        // client gives a minimum track size of 216x139. Point::zero means no minimum.
        callDefault(frame);
        if (!window_) return;
        const Point minimum = window_->minimumSize();
        if (minimum == Point::zero) return;
        const Rectangle outer = WinHwnd::frameRect();
        const Point client = clientExtent();
        auto* info = reinterpret_cast<MINMAXINFO*>(frame.lParam);
        info->ptMinTrackSize.x = minimum.x + (outer.width() - client.x);
        info->ptMinTrackSize.y = minimum.y + (outer.height() - client.y);
        return;
    }
    case WM_DRAWITEM:
        reflect(reinterpret_cast<DRAWITEMSTRUCT*>(frame.lParam)->hwndItem, frame);
        return;
    case WM_NOTIFY:
        reflect(reinterpret_cast<NMHDR*>(frame.lParam)->hwndFrom, frame);
        return;
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(frame.wParam);
        // The font is stored for WM_GETFONT. A nonzero LOWORD of lParam asks for an immediate
        // redraw.
        if (LOWORD(frame.lParam)) {
            InvalidateRect(handle(), nullptr, FALSE);
            UpdateWindow(handle());
        }
        return;
    case WM_GETFONT:
        frame.result = reinterpret_cast<LRESULT>(font_);
        return;
    case WM_QUERYDRAGICON:
        frame.result = reinterpret_cast<LRESULT>(icon_ ? icon_->icon() : nullptr);
        return;
    case WM_NCMOUSEMOVE:
        return;
    case WM_KEYDOWN:
        if (window_) window_->keyDown(static_cast<int>(frame.wParam));
        hook(frame);
        return;
    case WM_COMMAND:
        // A nonzero lParam is a control's notification, which is reflected. Menu and accelerator
        // commands carry their id in LOWORD.
        if (frame.lParam != 0) {
            reflect(reinterpret_cast<HWND>(frame.lParam), frame);
        } else if (window_) {
            runCommand(static_cast<short>(LOWORD(frame.wParam)));
        } else {
            hook(frame);
        }
        return;
    case WM_SYSCOMMAND: {
        if (!window_) {
            hook(frame);
            return;
        }
        const short id = static_cast<short>(LOWORD(frame.wParam));
        // Framework commands placed in the system menu have positive ids. System commands, with
        // values from 0xF000 up, are negative as a short; SC_CLOSE, for example, falls through to
        // the switch default.
        if (id > 0) {
            runCommand(id);
            return;
        }
        switch (frame.wParam & 0xFFF0) {
        case SC_MINIMIZE:
        case SC_MAXIMIZE: {
            Ref<Object> held(window_);
            // The default processing changes the state first. window_ is tested again because that
            // processing may detach it.
            callDefault(frame);
            if ((frame.wParam & 0xFFF0) == SC_MINIMIZE && window_) window_->minimized();
            frame.result = 0;
            return;
        }
        case SC_RESTORE:
            restore(frame);
            return;
        default:
            hook(frame);
            return;
        }
    }
    case WM_INITMENUPOPUP:
        if (window_) updateMenus(frame);
        hook(frame);
        return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (window_) {
            Ref<Object> held(window_);
            // Signed shorts keep negative positions while the mouse is captured outside the client
            // area. These presses get no default processing.
            const Point p(static_cast<short>(LOWORD(frame.lParam)), static_cast<short>(HIWORD(frame.lParam)));
            try {
                if (frame.message == WM_LBUTTONDOWN) {
                    window_->mouseDown(p);
                } else {
                    window_->rightMouseDown(p);
                }
            } catch (...) {
                // a press that fails changes nothing
            }
        }
        return;
    case WM_ENTERSIZEMOVE:
        // Layout is put off until the user's move or size loop ends. WM_EXITSIZEMOVE then sizes
        // once with the final client size, and DepthScope drops the size messages that layout
        // causes.
        layoutPending_ = 1;
        return;
    case WM_EXITSIZEMOVE:
        if (layoutPending_ && window_) {
            Ref<Object> held(window_);
            DepthScope depth;
            layoutPending_ = 0;
            window_->sized(0, clientSize(handle()));
        }
        hook(frame);
        frame.result = 0;
        return;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
        realizePalette(frame);
        return;
    case kHandOffMessage:
        // The frame is brought to the front before receiveArguments takes wParam and lParam.
        bringToFront();
        WinLoader::receiveArguments(frame.wParam, frame.lParam);
        return;
    default:
        hook(frame);
        return;
    }
}

namespace {

// Whether a listed window other than `gone` is a visible frame window that
// is not a popup.
bool showsAnotherWindow(Desktop* desktop, const WinWindow* gone) {
    for (int i = 0; i < desktop->windowCount(); ++i) {
        auto* frame = lookupAs<WinWindow>(desktop->windowAt(i), WinWindow::access);
        if (frame && frame != gone && !frame->isPopup() && frame->handle() && IsWindowVisible(frame->handle()))
            return true;
    }
    return false;
}

}  // namespace

void WinWindow::destroyed(MessageFrame& frame) {
    // The Window may hold the last reference to this object: keep it until
    // the message is done.
    const bool held = referenceCount() > 0;
    // A frame whose count is 0 is not held: deleteSelf or nobody owns it.
    if (held) addRef(this);
    // The default WM_DESTROY processing runs before the menu bar and the Window are detached.
    hook(frame);
    setMenuBar(nullptr);
    attach(nullptr);
    Desktop* desktop = nullptr;
    if (window_) {
        Ref<Object> window(window_);
        // The desktop is taken before leaveDesktop, which takes the Window off its list.
        desktop = window_->desktop();
        window_->leaveDesktop();
    }
    // The program ends with its last window: when no other shown frame
    // window is left.  A popup never ends it, and a window that is only
    // hidden does not keep a program without a visible window running.
    if (desktop && !popup_ && !showsAnotherWindow(desktop, this)) PostQuitMessage(0);
    if (held) {
        // Not held but released_ means deleteSelf put deletion off to here.
        releaseObject(this);  // may free this object: nothing follows
    } else if (released_) {
        delete this;
    }
}

void WinWindow::sizeNotification(MessageFrame& frame) {
    // A size message that arrives while one is handled is dropped, so layout that resizes the
    // window does not re-enter.
    if (sizeDepth != 0) return;
    DepthScope depth;
    Point size(LOWORD(frame.lParam), HIWORD(frame.lParam));
    if (frame.message == WM_SIZING && frame.lParam) {
        // The dragged frame rectangle, told as the client size it will give.
        const RECT& dragged = *reinterpret_cast<const RECT*>(frame.lParam);
        const Rectangle outer = WinHwnd::frameRect();
        const Point client = clientExtent();
        // Example: a dragged rectangle of 400x300 on a 416x339 frame around a 400x300 client gives
        // a client of 384x261.
        size = Point(dragged.right - dragged.left - (outer.width() - client.x),
                     dragged.bottom - dragged.top - (outer.height() - client.y));
    }
    if (!IsIconic(handle()) && window_) {
        Ref<Object> held(window_);
        // The first size with state flag 0 goes to sized and sets the flag; later ones go to
        // sizing. Minimised windows are not told.
        if (window_->stateFlag() == 0) {
            window_->sized(0, size);
            window_->setStateFlag(1);
            layoutPending_ = 0;
        } else {
            window_->sizing(0, size);
        }
    }
    hook(frame);
    frame.result = 0;
}

void WinWindow::restore(MessageFrame& frame) {
    {
        // Size messages during the default restore are dropped, and the Window is sized once with
        // the final client size.
        DepthScope depth;
        layoutPending_ = 0;
        hook(frame);
        if (window_) {
            Ref<Object> held(window_);
            window_->sized(0, clientSize(handle()));
        }
        frame.result = 0;
    }
    // Once more: a window restored into the maximised state comes back to
    // its normal size.
    if (IsZoomed(handle())) hook(frame);
    frame.result = 0;
}

void WinWindow::runCommand(int id) {
    if (!window_) return;
    Ref<Object> held(window_);
    try {
        window_->performCommand(id);
    } catch (int code) {
        if (code != 0)
            if (Application* app = Application::current()) app->reportError(code);
    }
}

void WinWindow::chooseCursor(MessageFrame& frame) {
    // Only messages for this window count. A zero mouse message in HIWORD, as in menu mode, leaves
    // the cursor alone.
    if (reinterpret_cast<HWND>(frame.wParam) != handle() || HIWORD(frame.lParam) == 0 || !window_) return;
    const int hit = static_cast<short>(LOWORD(frame.lParam));
    if (hit != HTCLIENT) {
        setSystemCursor(systemCursorFor(hit));
        return;
    }
    Ref<Object> held(window_);
    const DWORD position = GetMessagePos();
    const Point screen(static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position)));
    // GetMessagePos gives screen coordinates, which are made client-relative before the Window
    // hears the move and picks its cursor.
    window_->mouseMove(screen - clientOrigin());
    if (isBusyCursor()) {
        setWaitCursor();
    } else {
        window_->updateCursor();
    }
}

void WinWindow::updateMenus(MessageFrame& frame) {
    Ref<Object> held(window_);
    HMENU popup = reinterpret_cast<HMENU>(frame.wParam);
    // A nonzero HIWORD marks the system menu. Its wrapper sits in entry 0 of the Window's bar; the
    // other entries are searched from last to 1 until one matches.
    if (HIWORD(frame.lParam) != 0) {
        auto* bar = lookupAs<WinMenuBar>(window_->menuBar(), WinMenuBar::access);
        if (bar && bar->entries().count() > 0) updateMenuPopup(bar->entries().at(0).get(), popup, window_);
        return;
    }
    if (!menuBar_) return;
    Ref<WinMenuBar> bar(menuBar_);
    for (int i = bar->entries().count() - 1; i >= 1; --i)
        if (updateMenuPopup(bar->entries().at(i).get(), popup, window_)) return;
}

void WinWindow::paint(MessageFrame& frame) {
    if (IsIconic(handle())) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(handle(), &ps);
        if (icon_ && icon_->icon()) {
            const Point client = clientSize(handle());
            // Example: a 36x36 client with a 32x32 icon draws the icon at 2,2.
            DrawIcon(dc, (client.x - GetSystemMetrics(SM_CXICON)) / 2, (client.y - GetSystemMetrics(SM_CYICON)) / 2,
                     icon_->icon());
        }
        EndPaint(handle(), &ps);
        return;
    }
    if (!window_) {
        // Nothing to draw yet: the paint is acknowledged so it stops coming.
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint validate the region even though nothing is drawn.
        BeginPaint(handle(), &ps);
        EndPaint(handle(), &ps);
        return;
    }
    Ref<Object> held(window_);
    // window_ paints into a WinPaintGC made on the handle.
    Ref<WinPaintGC> gc(throwIfNull(new (std::nothrow) WinPaintGC(handle())));
    window_->paint(*gc);
    (void)frame;
}

void WinWindow::eraseBackground(MessageFrame& frame) {
    if (IsIconic(handle())) {
        // A minimised window answers with its icon-erase result.
        frame.result = SendMessageA(handle(), WM_ICONERASEBKGND, frame.wParam, frame.lParam);
        return;
    }
    if (window_) {
        Ref<Object> held(window_);
        // The erase context is the one BeginPaint hands to the paint that
        // follows: what the ground's painting leaves in it (clip exclusions,
        // origin, colours) must not reach that paint, or the areas a ground
        // keeps out of its fill would be kept out of the drawing too.
        HDC dc = reinterpret_cast<HDC>(frame.wParam);
        struct DcState {
            HDC dc;
            int saved;
            ~DcState() {
                if (saved) RestoreDC(dc, saved);
            }
        } state{dc, dc ? SaveDC(dc) : 0};
        Ref<WinGC> gc(throwIfNull(new (std::nothrow) WinGC(dc, nullptr)));
        if (window_->eraseBackground(*gc)) {
            // 1 tells the system the ground is erased; otherwise the default processing erases it.
            frame.result = 1;
            return;
        }
    }
    hook(frame);
}

void WinWindow::realizePalette(MessageFrame& frame) {
    // A change that this window caused is ignored, so realizing cannot start a loop.
    if (frame.message == WM_PALETTECHANGED && reinterpret_cast<HWND>(frame.wParam) == handle()) return;
    WinLoader* loader = WinLoader::current();
    HPALETTE palette = loader ? loader->palette() : nullptr;
    if (!palette) return;
    HDC dc = GetDC(handle());
    // WM_PALETTECHANGED realizes in the background; WM_QUERYNEWPALETTE realizes in the foreground.
    HPALETTE previous = SelectPalette(dc, palette, frame.message == WM_PALETTECHANGED ? TRUE : FALSE);
    // Colours that changed repaint the window, and 1 is answered. The previous palette is put back
    // before the context is released.
    if (RealizePalette(dc) > 0) {
        InvalidateRect(handle(), nullptr, FALSE);
        frame.result = 1;
    }
    SelectPalette(dc, previous, TRUE);
    ReleaseDC(handle(), dc);
}

int WinWindow::preTranslate(MSG* message) {
    if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN) return 0;
    if (message->hwnd != handle()) {
        // Keys of a child control pass through unless WM_GETDLGCODE says the control wants them:
        // all messages, arrow keys (VK_LEFT to VK_DOWN) or Tab.
        if (!IsChild(handle(), message->hwnd)) return 0;
        const LRESULT code = SendMessageA(message->hwnd, WM_GETDLGCODE, message->wParam, reinterpret_cast<LPARAM>(message));
        if (code & DLGC_WANTMESSAGE) return 0;
        if (message->message == WM_KEYDOWN) {
            const WPARAM key = message->wParam;
            if (key >= VK_LEFT && key <= VK_DOWN && (code & DLGC_WANTARROWS)) return 0;
            if (key == VK_TAB) {
                if (code & DLGC_WANTTAB) return 0;
                if (auto* container = lookupAs<ContainerWindow>(window_, ContainerWindow::self)) {
                    Ref<Object> held(window_);
                    // With Shift down, focus moves backward (0); otherwise it moves forward. The
                    // Tab is consumed.
                    container->focusNext((GetKeyState(VK_SHIFT) & 0x8000) ? 0 : 1);
                    return 1;
                }
            }
        }
    }
    // Keys left over are offered to the accelerator table. 1 means the key was consumed.
    if (accelerators_ && TranslateAcceleratorA(handle(), accelerators_, message)) return 1;
    return 0;
}

int updateMenuPopup(WinMenu* menu, HMENU popup, Window* window) {
    if (!menu) return 0;
    // Searches positions from last to first, depth first, for the wrapper of popup. 0 means no
    // wrapper in this menu has that handle.
    if (menu->handle() != popup) {
        for (int position = menu->count() - 1; position >= 0; --position) {
            if (updateMenuPopup(menu->submenuAt(position), popup, window)) return 1;
        }
        return 0;
    }
    MenuSelection* selection = menuSelectionOf(window);
    for (int position = menu->count() - 1; position >= 0; --position) {
        int id = menu->commandIdAt(position);
        // Separators and items without a positive command id are skipped.
        if (id <= 0) continue;
        int enabled = 0;
        int checked = 0;
        try {
            // A throw keeps what was set before it, so a failed canPerformCommand shows the item
            // disabled and unchecked.
            enabled = window->canPerformCommand(id);
            checked = selection && selection->isSelected(id) ? 1 : 0;
        } catch (...) {
            // what was computed stands; the rest stays 0
        }
        menu->setEnabled(enabled, position);
        menu->setChecked(checked, position);
    }
    return 1;
}

}  // namespace framework
