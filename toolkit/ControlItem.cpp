/*
 * Binds a native Windows control to a command widget that a layout places. prepare sets the ids,
 * position and size and makes the control under a parent window; place and bounds convert between
 * container coordinates and the parent's client coordinates through containerToParent. setEnabled
 * keeps the native enabled flag, the component's invalidation and a list of counted dependents in
 * step, with a disable lock overriding requests. draw turns a container-space clip box into an
 * invalidation in the control's own client coordinates, and TextControlItem reads and writes the
 * control's text.
 */
#include "ControlItem.h"

#include "Container.h"
#include "Cursor.h"
#include "GC.h"
#include "WinWindow.h"

namespace toolkit {

namespace {
constexpr char kControlItemSelf[] = "ControlItem::self";
}

const framework::Key ControlItem::self(kControlItemSelf);

// Example: a container origin at screen (300, 200) and a parent whose client area starts at screen
// (100, 50) give (200, 150); with no window or parent the client point stays (0, 0) and the origin
// itself is answered.
framework::Point containerToParent(framework::Container* outer, HWND window) {
    POINT client{0, 0};
    if (HWND parent = window ? GetParent(window) : nullptr) ClientToScreen(parent, &client);
    const framework::Point origin = outer ? outer->origin() : framework::Point();
    return framework::Point(origin.x - client.x, origin.y - client.y);
}

ControlItem::~ControlItem() = default;

namespace {
// A parent wrapper with a handle wins; otherwise the window object is looked up as a WinWindow for
// its handle, and null is answered when neither gives one.
HWND parentWindowOf(framework::Object* window, framework::WinHwnd* parent) {
    HWND parentWindow = parent ? parent->handle() : nullptr;
    if (!parentWindow) {
        auto* frame = framework::lookupAs<framework::WinWindow>(window, framework::WinWindow::access);
        parentWindow = frame ? frame->handle() : nullptr;
    }
    return parentWindow;
}
}  // namespace

void ControlItem::prepare(int id, const framework::Rectangle* rect, framework::Object* window,
                          framework::WinHwnd* parent, const char* className, DWORD style) {
    setLabelId(id);
    setCommandId(id);
    position_ = rect ? framework::Point(rect->left, rect->top) : framework::Point();
    size_ = rect ? framework::Point(rect->width(), rect->height()) : framework::Point();
    // WS_DISABLED in the style starts the item disabled; any other style leaves it enabled.
    enabled_ = style & WS_DISABLED ? 0 : 1;
    if (!className) return;
    HWND parentWindow = parentWindowOf(window, parent);
    // The id doubles as the child identifier, so the control's notifications carry the command id.
    HWND control = CreateWindowExA(0, className, "", style, position_.x, position_.y, size_.x, size_.y, parentWindow,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    // On failure the ids, position and size are already set when -1 is thrown.
    if (!control) throw -1;
    adopt(control);
}

HWND ControlItem::prepareSized(int id, framework::Point size, framework::Object* window, framework::WinHwnd* parent) {
    const framework::Rectangle rect(0, 0, size.x, size.y);
    prepare(id, &rect, window, parent, nullptr, 0);
    return parentWindowOf(window, parent);
}

void ControlItem::addDependent(ControlItem* control, int condition) {
    if (control) dependents_.push_back(Dependent{framework::Ref<ControlItem>(control), condition});
}

void ControlItem::updateDependents(int enable, int notify) {
    // Walks backwards, so the last added dependent is updated first; the local reference keeps
    // each dependent alive while it updates.
    for (std::size_t i = dependents_.size(); i-- > 0;) {
        framework::Ref<ControlItem> control(dependents_[i].control);
        // Condition 0 follows `enable` directly; a non-zero condition is applied only on a state
        // control, and then enables only while it is also checked; on a plain control such
        // dependents are left as they are.
        if (dependents_[i].condition == 0)
            control->setEnabled(enable, notify);
        else if (isStateControl())
            control->setEnabled(enable && checkedState() ? 1 : 0, notify);
    }
}

void ControlItem::setEnabled(int enable, int notify) {
    // The lock forces every request to 0 before normalising, so a locked control can only be
    // disabled.
    if (disableLock_) enable = 0;
    enable = enable ? 1 : 0;
    // Example: setEnabled (5, 1) on an enabled control normalises to 1 and returns before the
    // dependents are visited.
    if (enable == enabled_) return;
    enabled_ = enable;
    updateDependents(enable, notify);
    if (HWND control = handle()) {
        EnableWindow(control, enable);
        InvalidateRect(control, nullptr, FALSE);
    }
    if (container()) invalidateRect(bounds());
}

void ControlItem::setDisableLock(int lock) {
    disableLock_ = lock;
    // Locking requests a disable and unlocking an enable, with notify 1.
    setEnabled(lock ? 0 : 1, 1);
}

void ControlItem::setCaption(int id) {
    caption_.loadString(id);
    if (handle()) SendMessageA(handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(caption_.text()));
}

void ControlItem::handleMessage(framework::MessageFrame& frame) {
    switch (frame.message) {
    // Over the control the cursor is the wait cursor while the framework reports busy, else the
    // arrow; result 1 marks the message handled.
    case WM_SETCURSOR:
        if (framework::isBusyCursor())
            framework::setWaitCursor();
        else
            framework::setArrowCursor();
        frame.result = 1;
        return;
    case WM_DESTROY:
        // Default processing runs first, then the wrapper lets go of the destroyed handle.
        callDefault(frame);
        attach(nullptr);
        return;
    default:
        callDefault(frame);
    }
}

void* ControlItem::lookup(const framework::Key& key) {
    if (key == self) return this;
    return CommandWidget::lookup(key);
}

void ControlItem::place(const framework::Rectangle& rect, int final) {
    // Only a call with a non-zero low byte in `final` places anything; for example 0x100 does
    // nothing.
    if (!(final & 0xFF)) return;
    bounds_ = rect;
    framework::Container* outer = container();
    // bounds_ is kept in any case; the native frame moves only with a handle and a container that
    // has a window.
    if (handle() && outer && outer->window()) setFrameRect(rect.translated(containerToParent(outer, handle())));
    // Latches: once a placement finds the command enabled, later placements do not ask again.
    if (!commandEnabled_) commandEnabled_ = isCommandEnabled();
}

void ControlItem::layout(const framework::Rectangle& rect, int final) { place(rect, final); }

framework::Rectangle ControlItem::bounds() {
    framework::Container* outer = container();
    // With a native control the bounds come from its real frame translated back into container
    // coordinates, so they follow moves made outside place.
    if (handle() && outer && outer->window())
        return frameRect().translated(framework::Point() - containerToParent(outer, handle()));
    return bounds_;
}

void ControlItem::draw(framework::GC& gc) {
    const framework::Rectangle clip = gc.clipBounds();
    if (clip.width() <= 0 || clip.height() <= 0 || !handle()) return;
    // The clip box is in the container's coordinates; the native control is
    // invalidated in its own client coordinates: less the control's place in
    // the container and the client area's place in the control's frame.
    const framework::Rectangle place = bounds();
    POINT client{0, 0};
    ClientToScreen(handle(), &client);
    RECT frame{};
    GetWindowRect(handle(), &frame);
    // Example: a clip at (50, 40), the control placed at (30, 20), and a client area 2 pixels
    // inside the frame give a native rectangle starting at (18, 18).
    const framework::Rectangle own =
        clip.translated(framework::Point(-place.left - (client.x - frame.left), -place.top - (client.y - frame.top)));
    RECT area{own.left, own.top, own.right, own.bottom};
    InvalidateRect(handle(), &area, FALSE);
}

void TextControlItem::getText(char* buffer, int size) {
    if (!buffer || size <= 0) return;
    // The buffer holds an empty string when there is no native control.
    buffer[0] = '\0';
    if (handle()) GetWindowTextA(handle(), buffer, size);
}

void TextControlItem::setText(const char* text) {
    // The label keeps the text; the control, when present, is sent the label's text.
    caption_.setText(text);
    if (handle()) SendMessageA(handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(caption_.text()));
}

}  // namespace toolkit
