/*
 * Implements the Windows dialog items. WinDialog::makeItem reads a control's class name and style,
 * lets itemFor choose the item kind, and binds the item when it is a wrapper. The kind classes
 * pass their operations on to the control through window calls and control messages. Each lookup
 * answers its own access key, then its kind key, then asks its base class. The wrapper item
 * subclasses a static control and sends its painting, sizing, font, erasing and clicks to one
 * hosted component, which sees the control's client area through the nested Part container.
 */
#include "WinDialogItem.h"

#include <commctrl.h>

#include <cstring>
#include <new>

#include "ComponentInterface.h"
#include "Controller.h"
#include "Failure.h"
#include "VisualComponent.h"
#include "WinDialog.h"
#include "WinGC.h"

namespace framework {

namespace {

constexpr char kWinDialogItemAccess[] = "WinDialogItem::access";
constexpr char kWinPushButtonItemAccess[] = "WinPushButtonItem::access";
constexpr char kWinStateButtonItemAccess[] = "WinStateButtonItem::access";
constexpr char kWinTextItemAccess[] = "WinTextItem::access";
constexpr char kWinEditTextItemAccess[] = "WinEditTextItem::access";
constexpr char kWinMenuItemAccess[] = "WinMenuItem::access";
constexpr char kWinScrollerItemAccess[] = "WinScrollerItem::access";
constexpr char kWinWrapperItemAccess[] = "WinWrapperItem::access";

// The static types 4 to 10: the rectangles, the frames and SS_USERITEM.
bool hostsComponent(LONG style) {
    // A static control keeps its type in the low four bits of its style; for example SS_BLACKFRAME
    // (7) hosts a component while SS_LEFT (0) stays a text item.
    const LONG type = style & 0xF;
    return type >= SS_BLACKRECT && type <= SS_USERITEM;
}

// A fresh item of the kind the control's class and style name.
DialogItem* itemFor(int id, HWND window, const char* className, LONG style) {
    // Button styles also keep their type in the low four bits: BS_GROUPBOX (7) gets the plain
    // item, BS_PUSHBUTTON (0) and BS_DEFPUSHBUTTON (1) a push button, and anything else, such as
    // BS_AUTOCHECKBOX (3), a state button.
    const LONG type = style & 0xF;
    // Class names compare without case; the nothrow allocations let makeItem turn a null into
    // kNoMemory instead of a bad_alloc.
    if (lstrcmpiA(className, "BUTTON") == 0) {
        if (type == BS_GROUPBOX) return new (std::nothrow) WinDialogItem(id, window);
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) return new (std::nothrow) WinPushButtonItem(id, window);
        return new (std::nothrow) WinStateButtonItem(id, window);
    }
    if (lstrcmpiA(className, "STATIC") == 0) {
        if (hostsComponent(style)) return new (std::nothrow) WinWrapperItem(id, window);
        return new (std::nothrow) WinTextItem(id, window);
    }
    if (lstrcmpiA(className, "EDIT") == 0) return new (std::nothrow) WinEditTextItem(id, window);
    if (lstrcmpiA(className, "COMBOBOX") == 0) return new (std::nothrow) WinMenuItem(id, window);
    if (lstrcmpiA(className, "SCROLLBAR") == 0) return new (std::nothrow) WinScrollerItem(id, window);
    if (lstrcmpiA(className, UPDOWN_CLASSA) == 0) return new (std::nothrow) WinUpDownItem(id, window);
    // A class matched by none of the names above gets the plain item with only the common
    // operations.
    return new (std::nothrow) WinDialogItem(id, window);
}

}  // namespace

const Key WinDialogItem::access(kWinDialogItemAccess);
const Key WinPushButtonItem::access(kWinPushButtonItemAccess);
const Key WinStateButtonItem::access(kWinStateButtonItemAccess);
const Key WinTextItem::access(kWinTextItemAccess);
const Key WinEditTextItem::access(kWinEditTextItemAccess);
const Key WinMenuItem::access(kWinMenuItemAccess);
const Key WinScrollerItem::access(kWinScrollerItemAccess);
const Key WinWrapperItem::access(kWinWrapperItemAccess);

DialogItem* WinDialog::makeItem(int id, HWND window) {
    if (!window) return nullptr;
    // GetClassNameA cuts a longer name to fit the buffer, and the truncated name is what gets
    // compared.
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    // The item stays held here while bind may still throw; release then gives it to the caller.
    Fresh<DialogItem> made(itemFor(id, window, className, style));
    if (!made) fail(kNoMemory);
    // Only a wrapper item answers WinWrapperItem::access, so only it is bound here; its
    // constructor leaves it unbound.
    if (auto* wrapper = lookupAs<WinWrapperItem>(made.get(), WinWrapperItem::access)) wrapper->bind();
    return made.release();
}

// --- Common operations ------------------------------------------------------

Rectangle WinDialogItem::frameRect() {
    // GetWindowRect answers screen coordinates, and shifting by the parent's client origin on
    // screen gives parent client coordinates: a control at screen (300,200) in a dialog whose
    // client area starts at (250,150) gets left 50, top 50.
    RECT r{};
    GetWindowRect(control_, &r);
    POINT corner{0, 0};
    ClientToScreen(GetParent(control_), &corner);
    return Rectangle(r.left, r.top, r.right, r.bottom).translated(Point(-corner.x, -corner.y));
}

void WinDialogItem::setFrameRect(const Rectangle& frame) {
    // Moves and resizes in one call, keeping the z-order and not activating the control.
    SetWindowPos(control_, nullptr, frame.left, frame.top, frame.width(), frame.height(),
                 SWP_NOACTIVATE | SWP_NOZORDER);
}

void WinDialogItem::show() { ShowWindow(control_, SW_SHOWNA); }

void WinDialogItem::hide() { ShowWindow(control_, SW_HIDE); }

// Answers EnableWindow's result, which is non-zero when the control was disabled before the call.
int WinDialogItem::enable(int flag) { return EnableWindow(control_, flag ? TRUE : FALSE); }

int WinDialogItem::isEnabled() { return IsWindowEnabled(control_) ? 1 : 0; }

void* WinDialogItem::lookup(const Key& key) { return key == access ? this : nullptr; }

int ControlText::length(HWND control) { return GetWindowTextLengthA(control); }

int ControlText::get(HWND control, char* buffer, int size) {
    // A size of 0 once stood for "the whole text", which let a typed text
    // overrun a buffer of unknown size: it copies nothing now.
    if (!buffer || size <= 0) return 0;
    // The zero is written first, so the buffer holds an empty string even when the control has no
    // text or the call fails.
    buffer[0] = 0;
    return GetWindowTextA(control, buffer, size);
}

// A null text is sent as the empty string.
void ControlText::set(HWND control, const char* text) { SetWindowTextA(control, text ? text : ""); }

// --- The kinds --------------------------------------------------------------

void* WinPushButtonItem::lookup(const Key& key) {
    if (key == access) return this;
    // The cast picks the PushButtonItem base of this object, whose address can differ from this.
    if (key == pushButton) return static_cast<PushButtonItem*>(this);
    return WinDialogItem::lookup(key);
}

// Asks the parent dialog by the item's id; BST_UNCHECKED, BST_CHECKED and BST_INDETERMINATE come
// back as 0, 1 and 2.
int WinStateButtonItem::state() { return static_cast<int>(IsDlgButtonChecked(GetParent(control()), id())); }

void WinStateButtonItem::setState(int state) { CheckDlgButton(GetParent(control()), id(), static_cast<UINT>(state)); }

void* WinStateButtonItem::lookup(const Key& key) {
    if (key == access) return this;
    if (key == stateButton) return static_cast<StateButtonItem*>(this);
    return WinDialogItem::lookup(key);
}

void* WinTextItem::lookup(const Key& key) {
    if (key == access) return this;
    if (key == text) return static_cast<TextItem*>(this);
    return WinDialogItem::lookup(key);
}

Point WinEditTextItem::selection() {
    // The start is in the low word and the end in the high word, so 0x00050002 gives Point(2, 5).
    const auto answer = static_cast<DWORD>(SendMessageA(control(), EM_GETSEL, 0, 0));
    return Point(LOWORD(answer), HIWORD(answer));
}

void WinEditTextItem::setSelection(Point range) {
    // x is the start and y the end of the range; the control takes the focus afterwards.
    SendMessageA(control(), EM_SETSEL, static_cast<WPARAM>(range.x), static_cast<LPARAM>(range.y));
    SetFocus(control());
}

void WinEditTextItem::setNumeric() {
    // Adds ES_NUMBER to the current style so the field takes only digits, keeping all other style
    // bits.
    SetWindowLongA(control(), GWL_STYLE, GetWindowLongA(control(), GWL_STYLE) | ES_NUMBER);
}

void* WinEditTextItem::lookup(const Key& key) {
    if (key == access) return this;
    // Both kinds answer the same interface: TextItem is its first part.
    if (key == editText) return static_cast<EditTextItem*>(this);
    // Going through EditTextItem picks that base's TextItem without ambiguity.
    if (key == text) return static_cast<TextItem*>(static_cast<EditTextItem*>(this));
    return WinDialogItem::lookup(key);
}

Point WinMenuItem::selection() {
    const auto answer = static_cast<DWORD>(SendMessageA(control(), CB_GETEDITSEL, 0, 0));
    return Point(LOWORD(answer), HIWORD(answer));
}

void WinMenuItem::setSelection(Point range) {
    // Focus first: a combo box gaining the focus selects its whole field.
    SetFocus(control());
    // The start goes in the low word and the end in the high word of lParam, so the range (2, 5)
    // packs to 0x00050002.
    SendMessageA(control(), CB_SETEDITSEL, 0, static_cast<LPARAM>((range.y << 16) | (range.x & 0xFFFF)));
}

void WinMenuItem::setNumeric() {}

void* WinMenuItem::lookup(const Key& key) {
    if (key == access) return this;
    // The menu key answers the DropList part, not this object, because the list's selection is an
    // index while the field's is a range.
    if (key == menu) return static_cast<MenuItem*>(&list_);
    // Other keys go to WinEditTextItem, so a combo box also answers editText and text for its
    // field.
    return WinEditTextItem::lookup(key);
}

// CB_GETCURSEL answers CB_ERR (-1) when no entry is selected.
int WinMenuItem::DropList::selection() { return static_cast<int>(SendMessageA(owner_.control(), CB_GETCURSEL, 0, 0)); }

void WinMenuItem::DropList::setSelection(int index) {
    // An index of -1 clears the selection.
    SendMessageA(owner_.control(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int WinMenuItem::DropList::count() { return static_cast<int>(SendMessageA(owner_.control(), CB_GETCOUNT, 0, 0)); }

// SB_CTL addresses the scroll bar control itself; the TRUE in the setters redraws it.
int WinScrollerItem::value() { return GetScrollPos(control(), SB_CTL); }

void WinScrollerItem::setValue(int value) { SetScrollPos(control(), SB_CTL, value, TRUE); }

void WinScrollerItem::setRange(int minimum, int maximum) { SetScrollRange(control(), SB_CTL, minimum, maximum, TRUE); }

void WinScrollerItem::setBuddy(DialogItem*) {}

void* WinScrollerItem::lookup(const Key& key) {
    if (key == access) return this;
    if (key == scroller) return static_cast<ScrollerItem*>(this);
    return WinDialogItem::lookup(key);
}

int WinUpDownItem::value() {
    const auto answer = static_cast<DWORD>(SendMessageA(control(), UDM_GETPOS, 0, 0));
    // The position is in the low word; the short cast sign-extends it, so 0xFFFF reads as -1.
    return static_cast<short>(LOWORD(answer));
}

// Only the low 16 bits reach the control, so -1 goes out as 0xFFFF.
void WinUpDownItem::setValue(int value) { SendMessageA(control(), UDM_SETPOS, 0, static_cast<LPARAM>(value & 0xFFFF)); }

void WinUpDownItem::setRange(int minimum, int maximum) {
    // The high word is the lower limit, the low word the upper one.
    const auto packed = (static_cast<DWORD>(minimum) << 16) | (static_cast<DWORD>(maximum) & 0xFFFF);
    SendMessageA(control(), UDM_SETRANGE, 0, static_cast<LPARAM>(packed));
}

void WinUpDownItem::setBuddy(DialogItem* buddy) {
    // Only a Windows item has a control that can be the buddy; null or any other item is ignored.
    auto* native = lookupAs<WinDialogItem>(buddy, WinDialogItem::access);
    if (!native) return;
    // UDM_SETBUDDY is sent only when the buddy differs, so repeated calls change nothing.
    if (reinterpret_cast<HWND>(SendMessageA(control(), UDM_GETBUDDY, 0, 0)) != native->control())
        SendMessageA(control(), UDM_SETBUDDY, reinterpret_cast<WPARAM>(native->control()), 0);
    // A buddy that is an edit field is asked to take digits only; for a combo box that call does
    // nothing.
    if (auto* field = lookupAs<EditTextItem>(buddy, DialogItem::editText)) field->setNumeric();
}

// --- The wrapper item -------------------------------------------------------

WinWrapperItem::~WinWrapperItem() {
    attach(nullptr);  // the control stays: it belongs to the dialog
}

void WinWrapperItem::bind() {
    // Subclasses the control, then reads the dialog's font so that WM_GETFONT has an answer before
    // any WM_SETFONT arrives.
    adopt(control());
    font_ = reinterpret_cast<HFONT>(SendMessageA(GetParent(control()), WM_GETFONT, 0, 0));
}

int WinWrapperItem::enable(int flag) {
    const int answer = WinDialogItem::enable(flag);
    // The hosted component follows the control's enabled state.
    if (component_) component_->activate(flag);
    return answer;
}

void WinWrapperItem::setComponent(ComponentInterface* component) {
    // Setting the same component again returns early, so it is not laid out again.
    if (component == component_.get()) return;
    component_.assign(component);
    if (!component) return;
    // A new component gets the Part as its container, is laid out over the whole client area
    // (0,0,120,80 for a 120 by 80 control) and is activated to match the control.
    component->setContainer(&part_);
    const Point size = clientExtent();
    component->layout(Rectangle(0, 0, size.x, size.y), 1);
    component->activate(isEnabled());
}

void* WinWrapperItem::lookup(const Key& key) {
    if (key == access) return this;
    if (key == wrapper) return static_cast<WrapperItem*>(this);
    return WinDialogItem::lookup(key);
}

void WinWrapperItem::handleMessage(MessageFrame& frame) {
    switch (frame.message) {
    case WM_DESTROY:
        callDefault(frame);
        // After the default handling the control is unbound, so no later message reaches this
        // item.
        attach(nullptr);
        // The dialog's cache normally holds the item; one nobody holds goes
        // with its control.
        if (referenceCount() == 0) deleteSelf();
        return;
    case WM_SIZE:
        callDefault(frame);
        if (component_) {
            const Point size = clientExtent();
            // The local Ref keeps the component alive through layout even if the call replaces
            // component_.
            Ref<ComponentInterface> held(component_);
            held->layout(Rectangle(0, 0, size.x, size.y), 0);
        }
        return;
    case WM_PAINT: {
        // The paint GC is made even when no component is hosted; throwIfNull raises when it cannot
        // be allocated.
        Ref<WinPaintGC> gc(throwIfNull(new (std::nothrow) WinPaintGC(handle())));
        if (component_) {
            Ref<ComponentInterface> held(component_);
            held->draw(*gc);
        }
        frame.result = 0;
        return;
    }
    case WM_ERASEBKGND:
        eraseBackground(frame);
        return;
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(frame.wParam);
        // A non-zero low word of lParam asks for a redraw, which is done at once.
        if (LOWORD(frame.lParam) != 0) {
            InvalidateRect(handle(), nullptr, TRUE);
            UpdateWindow(handle());
        }
        frame.result = 0;
        return;
    case WM_GETFONT:
        frame.result = reinterpret_cast<LRESULT>(font_);
        return;
    case WM_NCHITTEST:
        // The control takes the pointer instead of leaving it to the dialog.
        frame.result = HTCLIENT;
        return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        frame.result = 0;
        // The result is set before click, so the message counts as handled even when click sends a
        // command instead.
        click(frame);
        return;
    default:
        callDefault(frame);
        return;
    }
}

void WinWrapperItem::eraseBackground(MessageFrame& frame) {
    HWND control = handle();
    auto dc = reinterpret_cast<HDC>(frame.wParam);
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageA(GetParent(control), WM_CTLCOLORSTATIC, frame.wParam, reinterpret_cast<LPARAM>(control)));
    if (!brush) {
        frame.result = 0;
        return;
    }
    RECT area{};
    // Only the update rectangle is filled, and the answer 1 tells the system the background is
    // erased.
    GetUpdateRect(control, &area, FALSE);
    FillRect(dc, &area, brush);
    frame.result = 1;
}

void WinWrapperItem::click(MessageFrame& frame) {
    // The coordinates in lParam are signed 16-bit values, so the short casts keep negative
    // positions negative.
    const Point p(static_cast<short>(LOWORD(frame.lParam)), static_cast<short>(HIWORD(frame.lParam)));
    Ref<ComponentInterface> held(component_);
    ComponentInterface* target = held ? held->hitTest(p) : nullptr;
    // Only a hit component that answers waitingController takes the click; the Refs keep both
    // alive during the call.
    Ref<Controller> controller(lookupAs<Controller>(target, VisualComponent::waitingController));
    if (!controller) {
        // Without a controller the wrapper acts as a button of the dialog.
        SendMessageA(GetParent(handle()), WM_COMMAND, MAKEWPARAM(id() & 0xFFFF, 0),
                     reinterpret_cast<LPARAM>(handle()));
        return;
    }
    const Point eventOrigin = controller->event() ? controller->event()->origin() : Point::zero;
    // Moves the point into the coordinates of the controller's event: client origin (10,20), click
    // (5,5) and event origin (0,0) give (15,25).
    const Point local = clientOrigin() + p - eventOrigin;
    if (frame.message == WM_LBUTTONDOWN) {
        controller->mouseDown(local);
    } else {
        controller->rightMouseDown(local);
    }
}

// The container part.

void* WinWrapperItem::Part::lookup(const Key& key) { return owner_.lookup(key); }

// Part answers the container's questions from its owning wrapper, and its lookup forwards keys
// there as well.
Point WinWrapperItem::Part::extent() { return owner_.clientExtent(); }

Point WinWrapperItem::Part::origin() { return owner_.clientOrigin(); }

Object* WinWrapperItem::Part::window() { return nullptr; }

GC* WinWrapperItem::Part::graphicsContext() {
    // Each call makes a new window GC on the control; throwIfNull raises when it cannot be made.
    return throwIfNull(new (std::nothrow) WinWindowGC(owner_.handle()));
}

// The container counts as open while the control is enabled.
int WinWrapperItem::Part::isOpen() { return owner_.isEnabled(); }

// The WinHwnd qualification calls the bound window's own scroll and validate.
void WinWrapperItem::Part::scroll(const Rectangle& area, Point delta) { owner_.WinHwnd::scroll(area, delta); }

void WinWrapperItem::Part::validate(const Rectangle& area) { owner_.WinHwnd::validate(&area); }

int WinWrapperItem::Part::invalidate(const Rectangle& area) {
    RECT r{area.left, area.top, area.right, area.bottom};
    // The rectangle is invalidated with erasing, so WM_ERASEBKGND fills in the parent's static
    // background before WM_PAINT.
    return InvalidateRect(owner_.handle(), &r, TRUE) ? 1 : 0;
}

// Flushing is the owner's update.
void WinWrapperItem::Part::flush() { owner_.update(); }

}  // namespace framework
