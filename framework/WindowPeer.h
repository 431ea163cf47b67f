// What a portable window asks of its native side (its attachment), and what
// objects attached to a window hear when it opens and closes.
//
// The attachment is a counted object held by its `Window`; it points back to
// the window without counting it.  On Windows every attachment is a frame
// window (WinWindow).  User-interface thread only.
#pragma once

#include "DisplaySurface.h"
#include "Key.h"
#include "Point.h"
#include "Rectangle.h"

namespace framework {

class Window;

// The native side of a window.  Its surface is the window's client area.
class WindowPeer : public virtual DisplaySurface {
public:
    // The peer is now the attachment of `window` (not counted).
    virtual void attachWindow(Window* window) = 0;
    // The title, in a buffer that the next call may overwrite.
    virtual const char* text() = 0;
    // The window rectangle on the screen.
    virtual Rectangle frameRect() = 0;
    virtual void setText(const char* text) = 0;
    // Resizes the window so that its client area has `size`.
    virtual void setClientExtent(Point size) = 0;
    virtual void setFrameRect(const Rectangle& frame, int flags) = 0;
    // Activates the window, restoring it when minimised.
    virtual void bringToFront() = 0;
    // Shows the window without activating it.
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual int isVisible() = 0;
    // 1 when the keyboard focus is inside the window (the window then takes
    // the focus itself).
    virtual int holdsFocus() = 0;
    virtual void scroll(const Rectangle& area, Point delta) = 0;
    // Null: the whole client area.
    virtual void validate(const Rectangle* area) = 0;
    virtual void invalidate(const Rectangle* area) = 0;
    // Paints what is invalid now.
    virtual void update() = 0;
};

// The interface that an object attached to a window (`Window::addItem`)
// answers for `Window::attachment`.
class WindowItem {
public:
    virtual void windowOpened(Window* window) = 0;
    virtual void windowClosed(Window* window) = 0;

protected:
    ~WindowItem() = default;
};

}  // namespace framework
