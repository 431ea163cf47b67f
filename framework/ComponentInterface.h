// The interface of every component shown in a window: views, panels,
// native-control wrappers, frames and decorations.  Whoever places a component
// (its container, see Container.h) calls `setContainer`, keeps a counted
// reference to it, then calls `layout` with the rectangle it assigns; the
// component then asks the container for geometry, drawing and repaints.  When
// it is taken out of its parent or its window closes it gets `detach`, and must
// not use its old container afterwards.
//
// A component works in the coordinates its container gives it; rectangles are
// right- and bottom-exclusive.  A `hitTest` answer is the component's
// interface, through which the caller reaches its object base and asks it for
// keys.  User-interface thread only.
#pragma once

#include "Key.h"
#include "Object.h"
#include "Point.h"
#include "Rectangle.h"

namespace framework {

class Container;
class GC;

class ComponentInterface : public virtual Object {
public:
    // The model changed wholesale.  Default: nothing (component-dependents
    // repaint their whole bounds).
    virtual void update();
    // One aspect changed.  Default: nothing.
    virtual void changed(const Key& aspect);
    // Taken out of the parent, or the window closes.  Default: nothing, 0.
    virtual int detach();
    virtual void draw(GC& gc) = 0;
    // True when the background was painted.
    virtual bool drawBackground(GC& gc) = 0;
    // The window's activation state, passed down the tree.  Default: nothing.
    virtual void activate(int state);
    virtual Rectangle bounds() = 0;
    virtual unsigned char flag() = 0;
    virtual void setFlag(unsigned char flag) = 0;
    // `rect` in container coordinates; `final` is 0 while the window is being
    // resized and 1 for the settled size.
    virtual void layout(const Rectangle& rect, int final) = 0;
    // 1 gained, 0 lost.  Default: nothing.
    virtual void focus(int gained);
    // Default: the zero point.
    virtual Point preferredSize();
    virtual void setContainer(Container* container) = 0;
    // Non-zero: may close.
    virtual int canClose() = 0;
    // The component at `p` (component coordinates), or null.
    virtual ComponentInterface* hitTest(Point p) = 0;
    virtual int isOpen() = 0;
};

}  // namespace framework
