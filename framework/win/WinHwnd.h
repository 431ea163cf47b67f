// The framework object bound to one native window, and the shared window
// procedure that brings the window's messages to it.
//
// Life cycle: a WinHwnd is made unbound; `attach` (directly, or through `adopt`
// or `create`) binds it to a window: the object enters the HwndMap under the
// window's handle and the window is subclassed with `sharedWindowProc`, its
// previous procedure kept as the default processing.  Attaching another
// handle, or null, first puts the previous procedure back and leaves the map.
// `destroyWindow` unbinds and destroys the window; so does the destructor.
// Subclasses unbind themselves on WM_DESTROY, so that a window Windows destroys
// stops reaching its object.
//
// WinHwnd is no counted object by itself: subclasses add the object base.
// User-interface thread only (Windows calls a window procedure only on the
// thread that owns the window).
#pragma once

#include <windows.h>

#include "Point.h"
#include "Rectangle.h"

namespace framework {

class WinHwnd;

// One message as a handler receives it.  `result` is what the window procedure
// answers; it starts at 0, and a handler that throws leaves what it had stored.
struct MessageFrame {
    WinHwnd* object;  // the object the message was delivered to
    LRESULT result;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
#ifndef _WIN64
static_assert(sizeof(MessageFrame) == 20, "a message frame is five 32-bit words");
#endif

// The window procedure of every bound window: finds the object through the
// map and hands it the message (`handleMessage`).  No exception leaves it: the
// message then answers the result stored before the throw.  A window without
// an object answers 0.
LRESULT CALLBACK sharedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class WinHwnd {
public:
    WinHwnd() = default;
    WinHwnd(const WinHwnd&) = delete;
    WinHwnd& operator=(const WinHwnd&) = delete;

    // Unbinds and destroys the bound window.
    virtual ~WinHwnd();
    // Default: the frame's object's callDefault.
    virtual void handleMessage(MessageFrame& frame);
    // A notification that the parent passes on to the control that sent it;
    // the frame is the parent's, so the default hands it to the parent's
    // default processing (the frame's object's callDefault).
    virtual void handleReflected(MessageFrame& frame);
    // The saved window procedure (CallWindowProcA) on the frame's object's
    // window; its answer becomes the frame's result.  Nothing while unbound.
    virtual void callDefault(MessageFrame& frame);
    // Offered a queued keyboard message before translation; non-zero when it
    // consumed the message.  Default 0.
    virtual int preTranslate(MSG* message);

    // Binds to `window` (or unbinds, for null); the handle already bound
    // changes nothing.  Throws kNoMemory when the map cannot take the handle:
    // the object is then bound to the handle but the window is not subclassed
    // (callers use `adopt`, which cleans up).
    void attach(HWND window);
    // `attach`; when binding fails the window is destroyed, the object is left
    // unbound and kCleanedUp is thrown.
    void adopt(HWND window);
    // CreateWindowExA (no text, default position and size, the program's
    // module), then `adopt`.  Throws kNoMemory when the window cannot be made.
    void create(const char* className, DWORD style, DWORD exStyle, WinHwnd* parent, void* parameter);
    // Unbinds, then destroys the window that was bound; nothing when unbound.
    void destroyWindow();
    // The object bound to `window`; null for a null handle or an unbound one.
    static WinHwnd* objectFor(HWND window);

    HWND handle() const { return window_; }
    WNDPROC savedProcedure() const { return savedProcedure_; }

    // Operations on the bound window; rectangles and points are in its client
    // coordinates unless said otherwise.  Unbound, they fail as the Windows
    // calls do on a null window (validate and invalidate do nothing at all).

    // The window text, at most 255 bytes, in one buffer shared by every window:
    // the next call (of any window) overwrites it.
    const char* text() const;
    void setText(const char* text);
    Point clientExtent() const;
    // Keeps the frame's top-left corner and resizes the frame by the change
    // of the client size.
    void setClientExtent(Point size);
    // The window rectangle: on the screen, or in the parent's client
    // coordinates for a child window.
    Rectangle frameRect() const;
    // Moves and sizes the window in the coordinates of `frameRect`, without
    // changing the z-order or activating it.
    void setFrameRect(const Rectangle& frame);
    // Shown without activation.
    void show();
    void hide();
    int isVisible() const;
    // The screen position of the client area's (0,0).
    Point clientOrigin() const;
    // Moves the pixels inside `area` by `delta`, clipped to `area`.
    void scroll(const Rectangle& area, Point delta);
    // Null: the whole client area.
    void validate(const Rectangle* area);
    // Without erasing the background.  Null: the whole client area.
    void invalidate(const Rectangle* area);
    void update();

private:
    HWND window_ = nullptr;
    WNDPROC savedProcedure_ = nullptr;
};

// A window's rectangle: on the screen, or in the parent's client coordinates
// for a child window.
Rectangle windowFrameRect(HWND window);
// Moves and sizes a window in the coordinates of `windowFrameRect`, without
// changing the z-order or activating it.
void setWindowFrameRect(HWND window, const Rectangle& frame);

}  // namespace framework
