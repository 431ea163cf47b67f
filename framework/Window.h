// A portable top-level window on a desktop.  It keeps its native side (the
// attachment, a WindowPeer), its menu bar and a list of attached items, and
// receives the native window's events as the virtual operations below.
//
// Life cycle: made hidden and unattached; `ContainerWindow::attachToModel`
// gives it a native frame window; `open` registers it with the desktop,
// tells the items and shows it; `close` hides it and tells the items; the
// native window's destruction takes it off the desktop's list.  Destroying it
// releases its items, menu bar and attachment.  The desktop is not counted.
// User-interface thread only.
#pragma once

#include "DisplaySurface.h"
#include "Key.h"
#include "List.h"
#include "Point.h"
#include "Rectangle.h"
#include "Ref.h"
#include "WindowPeer.h"

namespace framework {

class Controller;
class Desktop;

class Window : public virtual DisplaySurface {
public:
    static const Key self;
    // Answered by attached items with their WindowItem interface.
    static const Key attachment;

    // A window on `desktop`; with null, on the desktop application's desktop.
    explicit Window(Desktop* desktop = nullptr);
    ~Window() override;

    // The smallest client size the user may give the window; the zero point
    // means no minimum.
    virtual Point minimumSize();
    // Registers the window with the desktop, tells every item (an item that
    // throws is skipped), then, when the low byte of `activate` is non-zero,
    // shows and activates the native window.
    virtual void open(int activate);
    // Hides the native window and tells every item.  A window that may not
    // close throws 1 (kCancelled).
    virtual void close();
    // Removes the window from its desktop's window list.
    virtual void leaveDesktop();
    // The window's activation state (WM_ACTIVATE's low word).  Default: nothing.
    virtual void passStateToRoot(int state);
    // Paints the client area.  Default: nothing.
    virtual void paint(GC& gc);
    // True when the background was painted.  Default: false.
    virtual bool eraseBackground(GC& gc);
    // Kept for the converter's main window, which overrides it; the framework
    // never calls it.  Default: the first rectangle.
    virtual Rectangle spareRectangles(const Rectangle& first, const Rectangle& second, int flags);
    // Set by the native window once it has been laid out the first time.
    virtual int stateFlag();
    virtual void setStateFlag(unsigned char flag);
    // The client size while the user resizes (sizing) and once settled
    // (sized); the first argument is not used.  Defaults: nothing.
    virtual void sizing(int unused, Point size);
    virtual void sized(int unused, Point size);
    // 1 gained, 0 lost.  Default: nothing.
    virtual void focusChanged(int gained);
    // Default: the zero point.
    virtual Point preferredSize();
    // A menu or accelerator command.  Defaults: nothing, 0.
    virtual int performCommand(int id);
    virtual int canPerformCommand(int id);
    // Client coordinates.  Defaults: nothing.
    virtual void mouseDown(Point p);
    virtual void rightMouseDown(Point p);
    // The controller under the pointer afterwards.  Default: null.
    virtual Controller* mouseMove(Point p);
    // Shows the cursor for the pointer's place; true when it changed it.
    // Default: false.
    virtual bool updateCursor();
    virtual void keyDown(int virtualKey);
    virtual void minimized();

    // Replaces the attachment (counted), tells it, and asks the desktop to put
    // the menu bar in; nothing when `peer` is the current one.
    void setAttachment(WindowPeer* peer);
    // Replaces the menu bar (counted) when it differs, then always asks the
    // desktop to put it into the native window.
    void setMenuBar(Object* menuBar);
    // setMenuBar of the menu bar of the named menu resource.
    void setMenuBarByName(const char* name);
    // Appends `item` (counted) unless it is attached already.
    void addItem(Object* item);
    // Takes `item` out (the last item takes its place).
    void removeItem(Object* item);

    // The attachment's surface; zero points and no context without one.
    void origin(Point& result) override;
    void extent(Point& result) override;
    void resolution(Point& result) override;
    GC* graphicsContext() override;

    // self: this window; every other key: the attachment's answer (null
    // without an attachment).
    void* lookup(const Key& key) override;

    Desktop* desktop() const { return desktop_; }
    WindowPeer* peer() const { return attachment_.get(); }
    Object* menuBar() const { return menuBar_.get(); }
    int itemCount() const { return items_.count(); }
    Object* itemAt(int i) const { return items_.at(i).get(); }
    void setMinimumSize(Point size) { minimumSize_ = size; }

protected:
    // Hides the attachment and tells every item that the window closed.
    void hideAndTellItems();

private:
    Desktop* desktop_;
    Point minimumSize_;
    unsigned char laidOut_ = 0;
    Ref<WindowPeer> attachment_;
    Ref<Object> menuBar_;
    List<Ref<Object>> items_;
};

}  // namespace framework
