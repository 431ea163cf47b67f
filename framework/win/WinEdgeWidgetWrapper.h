// The native wrapper window: a child window of the private class "::Wrapper::"
// that holds one component, paints it, keeps the window's scroll bars in step
// with the component's scrollers, and routes the window's clicks and cursor
// messages to the controllers under the pointer.
//
// Life cycle: `createNativeWrapper` answers a fresh wrapper (count 0) without a
// window.  The window is made on the first `layout` (or `setContainer`) with
// a container, as a child of the container's frame window, of the dialog
// wrapper item that hosts the wrapper, or else of the last frame window made;
// a new container makes it again.  The last reference drops the component,
// then destroys the window.
//
// Process-wide: the controller last given mouseMove through any native
// wrapper window, and a resize guard that is set while one of them handles
// WM_SIZE (a nested WM_SIZE is ignored; the outer layout reaches the inner
// components itself).  User-interface thread only.
#pragma once

#include <windows.h>

#include "Container.h"
#include "EdgeWidgetWrapper.h"
#include "WinHwnd.h"

namespace framework {

class Controller;

class WinEdgeWidgetWrapper : public EdgeWidgetWrapper, public WinHwnd {
public:
    static constexpr const char* kWindowClass = "::Wrapper::";
    static constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;

    WinEdgeWidgetWrapper() : part_(*this) {}
    ~WinEdgeWidgetWrapper() override;

    // Holds the component in the window's container and, once the window
    // exists, lays it out over the client area and activates it.
    void setComponent(ComponentInterface* component) override;
    void setScrollBars(int horizontal, int vertical) override;
    int hasHorzBar() override { return horzBar_; }
    int hasVertBar() override { return vertBar_; }

    // The component is painted by the window: nothing here.
    void draw(GC& gc) override;
    bool drawBackground(GC& gc) override;
    // Wrapper's, then both bars brought up to date.
    void activate(int state) override;
    // The window's rectangle, in the coordinates of the wrapper's container.
    Rectangle bounds() override;
    // Makes the window when needed, moves it over `rect`, and lays the
    // component out again when the size changed.
    void layout(const Rectangle& rect, int final) override;
    // The component's, plus the window's frame on each axis that is not 0.
    Point preferredSize() override;
    // A new container destroys the window and makes it again.
    void setContainer(Container* container) override;
    ComponentInterface* hitTest(Point p) override;
    // Open and, with a window, the window enabled.
    int isOpen() override;
    using Wrapper::update;

    void handleMessage(MessageFrame& frame) override;
    // The scroller keys answer null (the window's bars serve the component's
    // scrollers); other keys as EdgeWidgetWrapper.
    void* lookup(const Key& key) override;

    Container& windowContainer() { return part_; }
    unsigned char sizing() const { return sizing_; }
    // The controller under the pointer and the resize guard, process-wide.
    static Controller* controllerUnderPointer();
    static int resizeGuard();

private:
    class Part : public Container {
    public:
        explicit Part(WinEdgeWidgetWrapper& owner) : owner_(owner) {}
        void* lookup(const Key& key) override;
        Point extent() override;
        Point origin() override;
        Object* window() override;
        GC* graphicsContext() override;
        int isOpen() override;
        void scroll(const Rectangle& area, Point delta) override;
        void validate(const Rectangle& area) override;
        int invalidate(const Rectangle& area) override;
        void flush() override;
        // A scroller key brings its bar up to date; others go up.
        void passAspect(const Key& aspect) override;

    private:
        WinEdgeWidgetWrapper& owner_;
    };

    void makeWindow();
    HWND parentWindow();
    void updateBars();
    void updateBar(bool horizontal);
    // The wrapper's container's origin minus the parent's client origin.
    Point toParent();
    void sized(MessageFrame& frame);
    void paint(MessageFrame& frame);
    void eraseBackground(MessageFrame& frame);
    void setCursor(MessageFrame& frame);
    void scrolled(MessageFrame& frame);
    void click(MessageFrame& frame);

    Part part_;
    unsigned char sizing_ = 0;
    int horzBar_ = 0;
    int vertBar_ = 1;
};

// A native wrapper window holding `component`, fresh (count 0).  Throws
// kNoMemory for a null component, kCleanedUp (nothing left) when a later
// step fails.
WinEdgeWidgetWrapper* createNativeWrapper(ComponentInterface* component);

}  // namespace framework
