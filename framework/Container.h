// What a component asks of the object that lays it out: the window's root
// slot, the layout part of a wrapper, a child slot of a composite, a native
// wrapper window, the wrapper item of a dialog.  Every container translates
// and clips the requests into its own coordinates and passes them on to its
// own container, up to the window.  Rectangles and deltas are in the
// component's coordinates.
//
// A container is not counted by the component (the container holds the
// component).  User-interface thread only.
#pragma once

#include "Key.h"
#include "Object.h"
#include "Point.h"
#include "Rectangle.h"

namespace framework {

class GC;

// Search upwards by key: an implementation passes the query on to its own
// surroundings, up to the window, so a component can find the window, a
// scroller or a command handler without knowing where it sits.  The name is
// the object base's (which searches downwards): a class that is both an
// object and a container answers both with one `lookup`, so containers that
// must tell the two apart are parts of their own.
class ContainerLookup {
public:
    virtual ~ContainerLookup() = default;
    virtual void* lookup(const Key& key) = 0;
};

class Container : public virtual ContainerLookup {
public:
    // Default: null.
    void* lookup(const Key& key) override;

    // The size given to the component.
    virtual Point extent() = 0;
    // The screen position of the component's (0,0).
    virtual Point origin() = 0;
    // The window object showing the component, null when none; it answers
    // "ContainerWindow::self" with the ContainerWindow.
    virtual Object* window() = 0;
    // A new context for drawing into the component outside a paint,
    // translated to the component's (0,0) and clipped to it; counted and owned
    // by the caller; null when there is none.
    virtual GC* graphicsContext() = 0;
    // Non-zero when the component is shown in an open window.
    virtual int isOpen() = 0;
    // Moves the pixels inside `area` by `delta`, clipped to `area`.
    virtual void scroll(const Rectangle& area, Point delta) = 0;
    // Marks `area` as painted.
    virtual void validate(const Rectangle& area) = 0;
    // Marks `area` for repainting.
    virtual int invalidate(const Rectangle& area) = 0;
    // Paints what is invalid now.
    virtual void flush() = 0;
    // Hands an aspect notification to the surroundings.  Default: nothing.
    virtual void passAspect(const Key& aspect);
};

}  // namespace framework
