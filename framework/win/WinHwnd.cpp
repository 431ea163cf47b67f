/*
 * Binds framework objects to native windows and carries their messages. `attach` registers the
 * object in the HwndMap and subclasses the window with `sharedWindowProc`, which looks the object
 * up on every message and calls its virtual `handleMessage`. Default processing goes back to the
 * saved procedure through CallWindowProcA, and unbinding restores that procedure before leaving
 * the map. The other methods pass the bound handle to Windows calls and convert between RECT or
 * POINT and Rectangle or Point.
 */
#include "WinHwnd.h"

#include "CallbackHooks.h"
#include "Failure.h"
#include "HwndMap.h"
#include "WinLoader.h"

namespace framework {

namespace {

constexpr int kTextBytes = 256;
char textBuffer[kTextBytes];

RECT toRect(const Rectangle& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

LRESULT CALLBACK sharedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    callbackEntryHook();
    WinHwnd* object = WinHwnd::objectFor(window);
    // A window with no bound object answers 0 and gets no default processing.
    if (!object) return 0;
    // result starts at 0, so a handler that stores nothing and never calls callDefault answers 0.
    MessageFrame frame{object, 0, message, wParam, lParam};
    try {
        object->handleMessage(frame);
    } catch (...) {
        // Nothing crosses a window procedure: the message answers what the
        // handler stored before the throw (a refusal thrown as an int
        // therefore answers 0).
    }
    return frame.result;
}

WinHwnd::~WinHwnd() { destroyWindow(); }

void WinHwnd::handleMessage(MessageFrame& frame) { frame.object->callDefault(frame); }

void WinHwnd::handleReflected(MessageFrame& frame) { frame.object->callDefault(frame); }

void WinHwnd::callDefault(MessageFrame& frame) {
    HWND window = frame.object->window_;
    if (!window || !savedProcedure_) return;
    frame.result = CallWindowProcA(savedProcedure_, window, frame.message, frame.wParam, frame.lParam);
}

int WinHwnd::preTranslate(MSG*) { return 0; }

void WinHwnd::attach(HWND window) {
    // Without this return, rebinding the same handle would save sharedWindowProc as its own
    // default procedure, and default processing would then call itself.
    if (window == window_) return;
    if (window_) {
        if (savedProcedure_) {
            SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedProcedure_));
            savedProcedure_ = nullptr;
        }
        HwndMap::remove(this);  // still under the old handle
    }
    window_ = window;
    if (!window) return;
    // Inserting before subclassing means a throwing insert leaves the window's own procedure in
    // place and savedProcedure_ null, which is the state adopt cleans up.
    HwndMap::insert(this);
    savedProcedure_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&sharedWindowProc)));
}

void WinHwnd::adopt(HWND window) {
    try {
        attach(window);
    } catch (...) {
        // The object holds the handle but is in no map and the window is not
        // subclassed: forget the handle, then get rid of the window.
        window_ = nullptr;
        savedProcedure_ = nullptr;
        if (window) DestroyWindow(window);
        fail(kCleanedUp);
    }
}

void WinHwnd::create(const char* className, DWORD style, DWORD exStyle, WinHwnd* parent, void* parameter) {
    WinLoader* loader = WinLoader::current();
    HINSTANCE instance = loader ? loader->instance() : GetModuleHandleA(nullptr);
    HWND window = CreateWindowExA(exStyle, className, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, parent ? parent->window_ : nullptr, nullptr, instance, parameter);
    if (!window) fail(kNoMemory);
    adopt(window);
}

void WinHwnd::destroyWindow() {
    HWND window = window_;
    if (!window) return;
    // Unbinding first puts the saved procedure back, so the messages DestroyWindow sends never
    // reach this object.
    attach(nullptr);
    DestroyWindow(window);
}

WinHwnd* WinHwnd::objectFor(HWND window) { return window ? HwndMap::find(window) : nullptr; }

const char* WinHwnd::text() const {
    textBuffer[0] = 0;
    GetWindowTextA(window_, textBuffer, kTextBytes);
    // Zeroing the first byte answers an empty text when nothing is copied; zeroing the last byte
    // keeps the buffer terminated whatever the call wrote.
    textBuffer[kTextBytes - 1] = 0;
    return textBuffer;
}

void WinHwnd::setText(const char* text) { SetWindowTextA(window_, text); }

Point WinHwnd::clientExtent() const {
    RECT r{};
    GetClientRect(window_, &r);
    return {r.right, r.bottom};
}

// Example: a frame of (10,10)-(120,100) around a 100x70 client area, asked for 200x100, changes by
// (100,30) and becomes (10,10)-(220,130), so the border size carries over.
void WinHwnd::setClientExtent(Point size) {
    Rectangle frame = frameRect();
    const Point change = size - clientExtent();
    frame.right += change.x;
    frame.bottom += change.y;
    setFrameRect(frame);
}

Rectangle windowFrameRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    Rectangle frame(r.left, r.top, r.right, r.bottom);
    // Example: a child at screen (150,130) whose parent's client area starts at screen (100,100)
    // gets a frame starting at (50,30).
    if (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) {
        POINT parentOrigin{0, 0};
        ClientToScreen(GetParent(window), &parentOrigin);
        frame.translateBy(Point(-parentOrigin.x, -parentOrigin.y));
    }
    return frame;
}

void setWindowFrameRect(HWND window, const Rectangle& frame) {
    SetWindowPos(window, nullptr, frame.left, frame.top, frame.width(), frame.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

Rectangle WinHwnd::frameRect() const { return windowFrameRect(window_); }

void WinHwnd::setFrameRect(const Rectangle& frame) { setWindowFrameRect(window_, frame); }

void WinHwnd::show() { ShowWindow(window_, SW_SHOWNA); }

void WinHwnd::hide() { ShowWindow(window_, SW_HIDE); }

int WinHwnd::isVisible() const { return IsWindowVisible(window_) ? 1 : 0; }

Point WinHwnd::clientOrigin() const {
    POINT p{0, 0};
    ClientToScreen(window_, &p);
    return {p.x, p.y};
}

void WinHwnd::scroll(const Rectangle& area, Point delta) {
    const RECT r = toRect(area);
    // The same rectangle is both the scroll area and the clip, so pixels moved out of it are
    // dropped and the uncovered strip is left for repainting.
    ScrollWindow(window_, delta.x, delta.y, &r, &r);
}

void WinHwnd::validate(const Rectangle* area) {
    if (!window_) return;  // a null window would mean every window
    if (!area) {
        ValidateRect(window_, nullptr);
        return;
    }
    const RECT r = toRect(*area);
    ValidateRect(window_, &r);
}

void WinHwnd::invalidate(const Rectangle* area) {
    if (!window_) return;  // a null window would mean every window
    if (!area) {
        InvalidateRect(window_, nullptr, FALSE);
        return;
    }
    const RECT r = toRect(*area);
    InvalidateRect(window_, &r, FALSE);
}

void WinHwnd::update() { UpdateWindow(window_); }

}  // namespace framework
