// A portable top-level window on a desktop.  So far it holds what the desktop
// reaches: its desktop, closing, and leaving the desktop's window list; the
// native attachment and the window's events complete it.
#pragma once

#include "DisplaySurface.h"
#include "Key.h"

namespace framework {

class Desktop;

class Window : public virtual DisplaySurface {
public:
    static const Key self;

    // A window on `desktop`; with null, on the desktop application's desktop.
    explicit Window(Desktop* desktop = nullptr);

    // Closes the window.  A window that may not close throws 1.  Default:
    // nothing (no native window yet).
    virtual void close();
    // Removes the window from its desktop's window list.
    virtual void leaveDesktop();

    // Without a native window the window has no surface: zero points and no
    // graphics context.
    void origin(Point& result) override { result = Point(); }
    void extent(Point& result) override { result = Point(); }
    void resolution(Point& result) override { result = Point(); }
    GC* graphicsContext() override { return nullptr; }

    // self: this window; DisplaySurface::access: its surface; else null.
    void* lookup(const Key& key) override;

    Desktop* desktop() const { return desktop_; }

private:
    Desktop* desktop_;
};

}  // namespace framework
