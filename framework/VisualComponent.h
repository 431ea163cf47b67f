// The default implementation of the component interface, on which every view,
// panel, wrapper and control builds (most derive from it virtually, so that a
// class with several component bases holds one VisualComponent part).  It keeps
// a flag byte and the container that lays it out, and answers every request
// through that container: without one, requests do nothing and questions
// answer 0, the empty rectangle at (0,0) or the zero point.  Still abstract:
// `draw` and `drawBackground` are each class's own.
//
// The container pointer is not counted (the container holds the component),
// and is not cleared after `detach`.  User-interface thread only.
#pragma once

#include "ComponentInterface.h"
#include "Container.h"

namespace framework {

class VisualComponent : public virtual ComponentInterface {
public:
    // Lookup: a component that takes pointer and key input answers it with its
    // controller; wrappers and composites answer null.
    static const Key waitingController;
    // Lookup and aspect: a scrollable component answers it with the scroller of
    // its x axis; passed as an aspect when the horizontal scroll state changed.
    static const Key hrzScroller;
    // The same for the y axis.
    static const Key verScroller;
    // Aspect "VisualComponent::flush": the component flushes its window (named
    // apart from the operation `flush`).
    static const Key flushAspect;
    // Aspect: passed up from container to container to the window.
    static const Key waitForActive;

    // "flush" flushes; "waitForActive" goes to the container's passAspect;
    // any other aspect (the scroller keys too) does nothing.
    void changed(const Key& aspect) override;
    // (0,0) to the container's extent.
    Rectangle bounds() override;
    unsigned char flag() override { return flag_; }
    void setFlag(unsigned char value) override { flag_ = value; }
    // Nothing.
    void layout(const Rectangle& rect, int final) override;
    // Stored, not counted.
    void setContainer(Container* container) override { container_ = container; }
    // 1.
    int canClose() override;
    // This component when `bounds` contains `p`, else null.
    ComponentInterface* hitTest(Point p) override;
    // 1 when the container is open.
    int isOpen() override;

    Container* container() const { return container_; }

    // The container's scroll, validate, invalidate and flush.
    void scrollRect(const Rectangle& area, Point delta);
    void validateRect(const Rectangle& area);
    int invalidateRect(const Rectangle& area);
    void flush();
    // Makes this component the focused one of the ContainerWindow that shows
    // it; nothing when it is not shown in one.
    void takeFocus();
    // Moves that window's focus to the next (1) or previous (0) component of
    // its focus list.
    void moveFocus(int forward);

private:
    unsigned char flag_ = 0;
    Container* container_ = nullptr;
};

}  // namespace framework
