// A drawing surface: desktops, windows and native windows.  So far it holds
// what the desktop needs; the windows complete it.
#pragma once

#include "Key.h"
#include "Object.h"
#include "Point.h"

namespace framework {

class GC;

class DisplaySurface : public virtual Object {
public:
    static const Key access;

    // The screen position of the surface's (0,0).
    virtual void origin(Point& result) = 0;
    // The surface's size.
    virtual void extent(Point& result) = 0;
    // Dots per inch along x and y.
    virtual void resolution(Point& result) = 0;
    // A fresh graphics context for drawing on the surface, owned by the caller.
    virtual GC* graphicsContext() = 0;

    // access: this surface; every other key: null.
    void* lookup(const Key& key) override;
};

}  // namespace framework
