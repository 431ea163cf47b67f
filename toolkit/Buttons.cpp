/*
 * Creates and drives push, tool, check and radio buttons. Each create allocates without throwing,
 * builds the native BUTTON window and its caption through make, and returns the object even when
 * that fails, so later code tests handle() before sending messages. Clicks arrive as reflected
 * notifications and run execute once the cached state_ matches the control. setState sends a new
 * state to the control and, when notify is set, to dependents and group members. Captioned buttons
 * size themselves from their caption measured in the dialog font.
 */
#include "Buttons.h"

#include <algorithm>
#include <new>

#include "Container.h"
#include "Drawing.h"
#include "GC.h"
#include "WinLoader.h"

namespace toolkit {

namespace {
constexpr char kPushButtonSelf[] = "PushButton::self";
constexpr char kToolButtonSelf[] = "ToolButton::self";
constexpr char kStateButtonSelf[] = "StateButton::self";
constexpr char kRadioButtonSelf[] = "RadioButton::self";

// WS_DISABLED means every button made here starts disabled until something enables it.
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_TABSTOP;

// Makes the native control and its caption; a control that cannot be made is
// answered without a native window.
template <class Control>
Control* make(Control* control, int id, const framework::Rectangle* rect, framework::Object* window,
              framework::WinHwnd* parent, DWORD style, bool captioned) {
    // A failed nothrow allocation arrives as null and is passed straight back; exceptions from
    // prepare or setCaption are swallowed, leaving whatever part was built.
    if (!control) return nullptr;
    try {
        control->prepare(id, rect, window, parent, "BUTTON", style);
        if (captioned) control->setCaption(id);
    } catch (...) {
    }
    return control;
}

// The caption's extent in the font the control draws it with: the dialog
// font is given to the control first and selected into the container's
// context for the measuring, whatever font that context holds.
framework::Point measureCaption(ControlItem& control, TextLabel& caption, framework::Point limit) {
    // The control is given the stock GUI font and then asked for its font, so a font the control
    // reports is the one measured with.
    HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    if (control.handle()) {
        SendMessageA(control.handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        if (HGDIOBJ own = reinterpret_cast<HGDIOBJ>(SendMessageA(control.handle(), WM_GETFONT, 0, 0))) font = own;
    }
    framework::Container* outer = control.container();
    framework::GC* context = outer ? outer->graphicsContext() : nullptr;
    // With no container or context the extent is zero, and the layouts turn that into their bare
    // padding.
    if (!context) return framework::Point();
    framework::Ref<framework::GC> gc(context);
    HDC dc = framework::deviceContextOf(*gc);
    // The previous font is selected back after measuring so the shared context keeps its font; the
    // Ref keeps the context alive meanwhile.
    HGDIOBJ previous = dc && font ? SelectObject(dc, font) : nullptr;
    framework::Point extent = caption.measure(gc.get());
    if (previous) SelectObject(dc, previous);
    // Clamped to the limit, which the layouts pass as the given rectangle's size.
    extent.x = std::min(extent.x, limit.x);
    extent.y = std::min(extent.y, limit.y);
    return extent;
}

// For a reflected WM_COMMAND the notification code is the high word of wParam.
int notification(const framework::MessageFrame& frame) { return HIWORD(frame.wParam); }
}  // namespace

const framework::Key PushButton::self(kPushButtonSelf);
const framework::Key ToolButton::self(kToolButtonSelf);
const framework::Key StateButton::self(kStateButtonSelf);
const framework::Key RadioButton::self(kRadioButtonSelf);

PushButton* PushButton::create(int id, const framework::Rectangle* rect, framework::Object* window,
                               framework::WinHwnd* parent) {
    return make(new (std::nothrow) PushButton, id, rect, window, parent, kButtonStyle | BS_PUSHBUTTON, true);
}

void PushButton::handleReflected(framework::MessageFrame& frame) {
    if (notification(frame) == BN_CLICKED)
        execute();
    else
        ControlItem::handleReflected(frame);
}

void* PushButton::lookup(const framework::Key& key) {
    if (key == self) return this;
    return TextControlItem::lookup(key);
}

framework::Point PushButton::captionExtent(framework::Point limit) { return measureCaption(*this, caption_, limit); }

void PushButton::layout(const framework::Rectangle& rect, int final) {
    const framework::Point extent = captionExtent(framework::Point(rect.width(), rect.height()));
    const framework::Point at = framework::Point(rect.left, rect.top) + position_;
    // Example: size_ (50,20) and caption extent (60,14) give width max(50,68)=68 and height
    // max(20,24)=24, placed at the rectangle's top-left moved by position_.
    const int width = std::max(size_.x, extent.x + 8);
    const int height = std::max(size_.y, extent.y + 10);
    place(framework::Rectangle(at.x, at.y, at.x + width, at.y + height), final);
}

ToolButton* ToolButton::create(int id, const framework::Rectangle* rect, int imageStyle, framework::Object* window,
                               framework::WinHwnd* parent) {
    auto* button = new (std::nothrow) ToolButton;
    if (!button) return nullptr;
    button->imageStyle_ = imageStyle;
    // The image style goes into the window style, and setImage picks a bitmap only when it has
    // BS_BITMAP; a failing setImage throws and leaves the button without an image.
    make(button, id, rect, window, parent, kButtonStyle | BS_PUSHBUTTON | static_cast<DWORD>(imageStyle), false);
    try {
        if (button->handle()) button->setImage(id);
    } catch (...) {
    }
    return button;
}

ToolButton::~ToolButton() {
    if (image_) {
        if (isIcon_)
            DestroyIcon(static_cast<HICON>(image_));
        else
            DeleteObject(image_);
    }
}

void ToolButton::setImage(int id) {
    // Only the low 16 bits of id name the resource in the executable's module.
    const WORD number = static_cast<WORD>(id & 0xFFFF);
    HANDLE image;
    const bool icon = (imageStyle_ & BS_BITMAP) == 0;
    if (!icon)
        image = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(number), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    else
        image = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(number), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
    // Throwing before the old image is touched keeps the current image on failure.
    if (!image) throw -1;
    SendMessageA(handle(), BM_SETIMAGE, icon ? IMAGE_ICON : IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
    // The old image is freed only after the control holds the new one, using the call that matches
    // its kind, as the destructor does.
    if (image_) {
        if (isIcon_)
            DestroyIcon(static_cast<HICON>(image_));
        else
            DeleteObject(image_);
    }
    image_ = image;
    isIcon_ = icon;
}

void* ToolButton::lookup(const framework::Key& key) {
    if (key == self) return this;
    return PushButton::lookup(key);
}

void ToolButton::layout(const framework::Rectangle& rect, int final) { place(rect, final); }

StateButton* StateButton::create(int id, const framework::Rectangle* rect, framework::Object* window,
                                 framework::WinHwnd* parent) {
    return make(new (std::nothrow) StateButton, id, rect, window, parent, kButtonStyle | BS_AUTOCHECKBOX, true);
}

int StateButton::getState() {
    // BM_GETSTATE's low two bits hold the check state; the cache follows the control whenever
    // there is one.
    if (handle()) state_ = static_cast<int>(SendMessageA(handle(), BM_GETSTATE, 0, 0) & 3);
    return state_;
}

void StateButton::setState(int value, int notify) {
    value &= 3;
    if (value == state_) return;
    state_ = value;
    if (handle()) SendMessageA(handle(), BM_SETCHECK, static_cast<WPARAM>(value), 0);
    if (notify) updateDependents(isEnabled(), notify);
}

void StateButton::handleReflected(framework::MessageFrame& frame) {
    if (notification(frame) != BN_CLICKED) {
        ControlItem::handleReflected(frame);
        return;
    }
    // The auto check box has already toggled itself; a click that leaves the state as cached does
    // nothing, otherwise dependents are updated without notifying before execute runs.
    const int now = handle() ? static_cast<int>(SendMessageA(handle(), BM_GETSTATE, 0, 0) & 3) : state_;
    if (now == state_) return;
    state_ = now;
    updateDependents(isEnabled(), 0);
    execute();
}

void* StateButton::lookup(const framework::Key& key) {
    if (key == self) return this;
    return TextControlItem::lookup(key);
}

framework::Point StateButton::captionExtent(framework::Point limit) { return measureCaption(*this, caption_, limit); }

void StateButton::layout(const framework::Rectangle& rect, int final) {
    const framework::Point extent = captionExtent(framework::Point(rect.width(), rect.height()));
    const framework::Point at = framework::Point(rect.left, rect.top) + position_;
    // The width adds 20 to the caption for the check box and the height adds 8; an extent of
    // (40,14) gives 60 by 22.
    place(framework::Rectangle(at.x, at.y, at.x + extent.x + 20, at.y + extent.y + 8), final);
}

RadioButton* RadioButton::create(int id, const framework::Rectangle* rect, framework::Object* window,
                                 framework::WinHwnd* parent) {
    return make(new (std::nothrow) RadioButton, id, rect, window, parent, kButtonStyle | BS_RADIOBUTTON, true);
}

int RadioButton::getState() {
    if (handle()) state_ = static_cast<int>(SendMessageA(handle(), BM_GETCHECK, 0, 0) & 1);
    return state_;
}

void RadioButton::setState(int value, int notify) {
    value = value ? 1 : 0;
    if (value == state_) return;
    state_ = value;
    if (handle()) SendMessageA(handle(), BM_SETCHECK, static_cast<WPARAM>(value), 0);
    if (!notify) return;
    // Walks the group from its end, the Ref keeping each member alive. Checking this button
    // unchecks radio members, whose own setState(0) only adjusts their conditioned members;
    // members with a condition are disabled while this button is checked and enabled while it is
    // not.
    for (std::size_t i = group_.size(); i-- > 0;) {
        framework::Ref<ControlItem> member(group_[i].control);
        if (value)
            if (auto* radio = framework::lookupAs<RadioButton>(member.get(), RadioButton::self))
                radio->setState(0, notify);
        if (group_[i].condition) member->setEnabled(value ? 0 : 1, notify);
    }
    updateDependents(isEnabled(), notify);
}

void RadioButton::addGroupMember(ControlItem* control, int condition) {
    if (control) group_.push_back(Member{framework::Ref<ControlItem>(control), condition});
}

void RadioButton::handleReflected(framework::MessageFrame& frame) {
    if (notification(frame) != BN_CLICKED) {
        StateButton::handleReflected(frame);
        return;
    }
    const int checked = handle() ? static_cast<int>(SendMessageA(handle(), BM_GETCHECK, 0, 0) & 1) : state_;
    // BS_RADIOBUTTON does not check itself, so a click leaves the control matching state_. Only an
    // unchecked button goes on to be checked, with its group and dependents updated, before
    // execute runs; clicking a checked button does nothing.
    if (checked != state_ || checked) return;
    setState(1, 1);
    execute();
}

void* RadioButton::lookup(const framework::Key& key) {
    if (key == self) return this;
    return StateButton::lookup(key);
}

}  // namespace toolkit
