/*
 * Implements the portable window's life cycle. `open` registers it with the desktop, tells
 * attached items through the WindowItem interface they answer for Window::attachment, and shows
 * the peer; `close` hides the peer and tells the items again. Surface queries and lookups go to
 * the attached WindowPeer, and most native-event handlers are empty defaults for subclasses.
 * Changing the attachment or the menu bar tells the desktop, so that it can put the menu bar into
 * the native window.
 */
#include "Window.h"

#include "Desktop.h"
#include "DesktopApplication.h"
#include "WinMenuBar.h"

namespace framework {

namespace {
constexpr char kWindowSelf[] = "Window::self";
constexpr char kWindowAttachment[] = "Window::attachment";

// Null when the item does not answer the attachment key; such an item stays in the list but hears
// nothing.
WindowItem* itemInterface(Object* item) { return lookupAs<WindowItem>(item, Window::attachment); }
}  // namespace

const Key Window::self(kWindowSelf);
const Key Window::attachment(kWindowAttachment);

// Every later use of desktop_ checks it for null.
Window::Window(Desktop* desktop) : desktop_(desktop ? desktop : DesktopApplication::desktop()) {}

Window::~Window() = default;

Point Window::minimumSize() { return minimumSize_; }

void Window::open(int activate) {
    if (desktop_) desktop_->addWindow(this);
    // The list may change while an item runs: walk a count read anew.
    for (int i = 0; i < items_.count(); ++i) {
        // The counted reference keeps the item alive even if its own callback removes it from the
        // list.
        Ref<Object> item(items_.at(i));
        try {
            if (WindowItem* w = itemInterface(item.get())) w->windowOpened(this);
        } catch (...) {
            // one item's failure does not keep the others from hearing
        }
    }
    // Only the low byte decides: 0x100 does not show the window, 0x101 does.
    if ((activate & 0xFF) != 0 && attachment_) {
        Ref<WindowPeer> peer(attachment_);
        peer->show();
        peer->bringToFront();
    }
}

void Window::close() { hideAndTellItems(); }

void Window::hideAndTellItems() {
    if (attachment_) attachment_->hide();
    for (int i = 0; i < items_.count(); ++i) {
        Ref<Object> item(items_.at(i));
        if (WindowItem* w = itemInterface(item.get())) w->windowClosed(this);
    }
}

void Window::leaveDesktop() {
    if (desktop_) desktop_->removeWindow(this);
}

void Window::passStateToRoot(int) {}
void Window::paint(GC&) {}
bool Window::eraseBackground(GC&) { return false; }
Rectangle Window::spareRectangles(const Rectangle& first, const Rectangle&, int) { return first; }
int Window::stateFlag() { return laidOut_; }
void Window::setStateFlag(unsigned char flag) { laidOut_ = flag; }
void Window::sizing(int, Point) {}
void Window::sized(int, Point) {}
void Window::focusChanged(int) {}
Point Window::preferredSize() { return Point(); }
int Window::performCommand(int) { return 0; }
int Window::canPerformCommand(int) { return 0; }
void Window::mouseDown(Point) {}
void Window::rightMouseDown(Point) {}
Controller* Window::mouseMove(Point) { return nullptr; }
bool Window::updateCursor() { return false; }
void Window::keyDown(int) {}
void Window::minimized() {}

void Window::setAttachment(WindowPeer* peer) {
    // The early return keeps an unchanged peer from being told again and the desktop from being
    // asked again.
    if (peer == attachment_.get()) return;
    attachment_.assign(peer);
    if (peer) peer->attachWindow(this);
    if (desktop_) desktop_->windowChanged(this);
}

void Window::setMenuBar(Object* menuBar) {
    menuBar_.assign(menuBar);
    if (desktop_) desktop_->windowChanged(this);
}

void Window::setMenuBarByName(const char* name) {
    Ref<Object> bar(WinMenuBar::load(name));
    setMenuBar(bar.get());
}

void Window::addItem(Object* item) {
    if (!item) return;
    Ref<Object> entry(item);
    // indexOf answers count() when the item is absent, so any smaller index means it is already
    // attached.
    if (items_.indexOf(entry) < items_.count()) return;
    items_.append(entry);
}

void Window::removeItem(Object* item) {
    for (int i = 0; i < items_.count(); ++i) {
        if (items_.at(i).get() == item) {
            // Order is not kept: the last item moves into slot i.
            items_.removeAtMovingLast(i);
            return;
        }
    }
}

void Window::origin(Point& result) {
    if (attachment_) attachment_->origin(result); else result = Point();
}

void Window::extent(Point& result) {
    if (attachment_) attachment_->extent(result); else result = Point();
}

void Window::resolution(Point& result) {
    if (attachment_) attachment_->resolution(result); else result = Point();
}

GC* Window::graphicsContext() { return attachment_ ? attachment_->graphicsContext() : nullptr; }

void* Window::lookup(const Key& key) {
    // self is answered even without an attachment.
    if (key == self) return this;
    return attachment_ ? attachment_->lookup(key) : nullptr;
}

}  // namespace framework
