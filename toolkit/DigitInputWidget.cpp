/*
 * Builds a number entry from a native EDIT and an up-down control, both made under the container's
 * native window the first time the widget gets a container. Values come from the field, which
 * commits when it loses the focus, and from the arrows, whose step is added to the field's value.
 * Both go through commit, which replaces 0 with the last value, clamps to the maximum and runs
 * execute only when the value changes. The Edit and Arrows wrappers hold a back pointer that the
 * widget's destructor clears before destroying their windows.
 */
#include "DigitInputWidget.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include <commctrl.h>

#include "Container.h"
#include "ControlItem.h"
#include "Event.h"
#include "GC.h"
#include "WinWindow.h"

namespace toolkit {

namespace {
constexpr char kDigitInputWidgetSelf[] = "DigitInputWidget::self";
constexpr int kReadLimit = 16;  // characters of the field read as a number
constexpr framework::Point kEmptySize(60, 20);
constexpr int kMinimumWidth = 60;

// True when the top-level ancestor is iconic; a focus loss caused by minimising then does not
// commit.
bool minimised(HWND window) { return window && IsIconic(GetAncestor(window, GA_ROOT)); }
}  // namespace

const framework::Key DigitInputWidget::self(kDigitInputWidgetSelf);

DigitInputWidget* DigitInputWidget::create(int maximum) {
    auto* widget = new (std::nothrow) WinDigitInputWidget(maximum);
    if (!widget) throw -1;
    return widget;
}

void* DigitInputWidget::lookup(const framework::Key& key) {
    if (key == self) return this;
    return CommandWidget::lookup(key);
}

// The field: refuses the focus while the widget cannot perform, commits on
// losing it, and hands the focus to its parent on Tab or Enter.
class WinDigitInputWidget::Edit : public framework::RefObject, public framework::WinHwnd {
public:
    explicit Edit(WinDigitInputWidget* widget) : widget(widget) {}
    void handleMessage(framework::MessageFrame& frame) override {
        switch (frame.message) {
        case WM_SETFOCUS:
            // While the widget cannot perform, the focus goes back to the parent and the edit
            // never handles it.
            if (widget && !widget->isOpen()) {
                SetFocus(GetParent(handle()));
                return;
            }
            break;
        case WM_KILLFOCUS:
            callDefault(frame);
            if (widget && !minimised(handle())) {
                // The reference keeps the widget alive through commit, whose execute may destroy
                // it.
                framework::Ref<framework::Object> keep(widget);
                widget->commit(widget->getValue());
            }
            return;
        case WM_KEYDOWN:
        case WM_CHAR:
            // Neither the key-down nor the character of Tab or Enter reaches the edit's default
            // handling; only the key-down flushes pending input and moves the focus, and that
            // focus loss commits.
            if (frame.wParam == VK_TAB || frame.wParam == VK_RETURN) {
                if (frame.message == WM_KEYDOWN) {
                    if (framework::InputState* input = framework::Event::desktopInput()) input->flushInput();
                    SetFocus(GetParent(handle()));
                }
                return;
            }
            break;
        case WM_DESTROY:
            callDefault(frame);
            attach(nullptr);
            return;
        default:
            break;
        }
        callDefault(frame);
    }
    WinDigitInputWidget* widget;  // cleared when the widget goes
};

// The arrows: their UDN_DELTAPOS, reflected by the parent, commits the
// field's value plus the step; the control itself changes nothing.
class WinDigitInputWidget::Arrows : public framework::RefObject, public framework::WinHwnd {
public:
    explicit Arrows(WinDigitInputWidget* widget) : widget(widget) {}
    void handleMessage(framework::MessageFrame& frame) override {
        callDefault(frame);
        if (frame.message == WM_DESTROY) attach(nullptr);
    }
    void handleReflected(framework::MessageFrame& frame) override {
        const auto* header = reinterpret_cast<const NMHDR*>(frame.lParam);
        // Any other notification, or one arriving after the widget is gone, gets the default
        // reflected handling.
        if (frame.message != WM_NOTIFY || !widget || header->code != static_cast<UINT>(UDN_DELTAPOS)) {
            WinHwnd::handleReflected(frame);
            return;
        }
        // A non-zero result stops the up-down control changing its own position; the value is
        // committed from the field instead.
        frame.result = 1;
        const auto* step = reinterpret_cast<const NMUPDOWN*>(frame.lParam);
        framework::Ref<framework::Object> keep(widget);
        // Summed in long long so a step cannot overflow; example: field 1 and step -1 give 0,
        // committed as 1; field 5 and step 1 commit 6.
        const long long next = static_cast<long long>(widget->getValue()) + step->iDelta;
        widget->commit(next > 0 ? static_cast<int>(std::min<long long>(next, INT_MAX)) : 1);
    }
    WinDigitInputWidget* widget;  // cleared when the widget goes
};

WinDigitInputWidget::WinDigitInputWidget(int maximum) { maximum_ = maximum; }

WinDigitInputWidget::~WinDigitInputWidget() {
    // Back pointers are cleared before the windows are destroyed, so messages sent during
    // destruction see no widget.
    if (edit_) edit_->widget = nullptr;
    if (arrows_) {
        arrows_->widget = nullptr;
        arrows_->destroyWindow();
    }
    if (edit_) edit_->destroyWindow();
}

HWND WinDigitInputWidget::editWindow() const { return edit_ ? edit_->handle() : nullptr; }
HWND WinDigitInputWidget::arrowsWindow() const { return arrows_ ? arrows_->handle() : nullptr; }

void WinDigitInputWidget::setContainer(framework::Container* container) {
    // Decided before the base call; when the container's window has no native handle, edit_ stays
    // null and a later call tries again.
    const bool first = container && !edit_;
    DigitInputWidget::setContainer(container);
    if (first) makeWindows();
}

void WinDigitInputWidget::makeWindows() {
    framework::Container* outer = container();
    auto* frame = framework::lookupAs<framework::WinWindow>(outer->window(), framework::WinWindow::access);
    HWND parent = frame ? frame->handle() : nullptr;
    if (!parent) return;
    char digits[16];
    // The maximum's decimal text sizes the field and limits its length; maximum 250 gives 3
    // characters.
    std::snprintf(digits, sizeof digits, "%d", maximum_);
    framework::Point size(kEmptySize);
    if (framework::GC* context = outer->graphicsContext()) {
        framework::Ref<framework::GC> gc(context);
        // Text extent plus 25 by 8 pixels, at least 60 wide; without a graphics context the 60 by
        // 20 default stays.
        size = gc->textExtent(digits, 0) + framework::Point(25, 8);
        size.x = std::max(size.x, kMinimumWidth);
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // Made off-screen until layout places it; ES_NUMBER lets the edit take only digits.
    HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "",
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_GROUP | WS_TABSTOP | ES_NUMBER, -1000,
                                -1000, size.x, size.y, parent, nullptr, instance, nullptr);
    if (!edit) throw -1;
    edit_ = new Edit(this);
    edit_->adopt(edit);
    // The field takes the parent window's font.
    SendMessageA(edit, WM_SETFONT, static_cast<WPARAM>(SendMessageA(parent, WM_GETFONT, 0, 0)), 0);
    SendMessageA(edit, EM_LIMITTEXT, std::strlen(digits), 0);
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&classes);
    HWND arrows = CreateWindowExA(0, "msctls_updown32", "", WS_CHILD | WS_VISIBLE | WS_BORDER | UDS_ALIGNRIGHT, 0, 0,
                                  0, 0, parent, nullptr, instance, nullptr);
    if (!arrows) throw -1;
    arrows_ = new Arrows(this);
    arrows_->adopt(arrows);
    SendMessageA(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    // Upper limit is the low 16 bits of the maximum, lower limit 0.
    SendMessageA(arrows, UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(maximum_ & 0xFFFF), 0));
}

int WinDigitInputWidget::readDigits(int limit) {
    HWND edit = editWindow();
    if (!edit) return 0;
    char text[kReadLimit + 1] = {};
    GetWindowTextA(edit, text, sizeof text);
    long long value = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        // Parsing stops at the first non-digit, so "12a3" reads 12; example: limit 99 and "150"
        // reach 150 at the third digit and answer 99.
        value = value * 10 + (*p - '0');
        // A long pasted number stops at the limit instead of overflowing.
        if (value >= limit) return limit;
    }
    return static_cast<int>(value);
}

// A negative maximum becomes 0, so every read then answers 0.
int WinDigitInputWidget::getValue() { return readDigits(std::max(maximum_, 0)); }

void WinDigitInputWidget::setValue(int value) {
    // Stored before the window check, so the value is kept even without an edit.
    value_ = value;
    HWND edit = editWindow();
    if (!edit) return;
    char text[16] = "";
    if (value > 0) std::snprintf(text, sizeof text, "%d", value);
    SetWindowTextA(edit, text);
    if (arrowsWindow()) SendMessageA(arrowsWindow(), UDM_SETPOS, 0, MAKELPARAM(static_cast<short>(value), 0));
}

void WinDigitInputWidget::capValue() {
    // INT_MAX as the limit lets a value above the maximum be seen instead of saturating at it.
    if (readDigits(INT_MAX) > maximum_) setValue(maximum_);
}

void WinDigitInputWidget::setCapped(int value) {
    setValue(std::min(value, maximum_));
    HWND edit = editWindow();
    // Moving the focus away runs the edit's focus-loss commit.
    if (edit && GetFocus() == edit) SetFocus(GetParent(edit));
}

int WinDigitInputWidget::commit(int value) {
    // isOpen is the command state, so nothing is committed while the command cannot be performed.
    if (!isOpen()) return 0;
    // Example with value_ 7 and maximum 10: 0 becomes 7 and is only shown again; 15 becomes 10, is
    // shown, and execute runs.
    if (value <= 0) value = value_;
    if (value > maximum_) value = maximum_;
    // An unchanged value is shown again, tidying what was typed, without performing the command.
    if (value == value_) {
        setValue(value);
        return 1;
    }
    setValue(value);
    execute();
    return 1;
}

void* WinDigitInputWidget::lookup(const framework::Key& key) {
    if (key == framework::windowsEntity) return edit_ ? static_cast<framework::WinHwnd*>(edit_.get()) : nullptr;
    return DigitInputWidget::lookup(key);
}

void WinDigitInputWidget::layout(const framework::Rectangle& rect, int) {
    framework::Container* outer = container();
    if (!editWindow() || !outer) return;
    // The edit moves into the parent's client coordinates; setting the buddy again makes the
    // right-aligned arrows follow it.
    edit_->setFrameRect(rect.translated(containerToParent(outer, editWindow())));
    if (arrowsWindow()) {
        SendMessageA(arrowsWindow(), UDM_SETBUDDY, reinterpret_cast<WPARAM>(editWindow()), 0);
        InvalidateRect(arrowsWindow(), nullptr, TRUE);
    }
    InvalidateRect(editWindow(), nullptr, TRUE);
}

framework::Rectangle WinDigitInputWidget::bounds() {
    framework::Container* outer = container();
    if (!editWindow() || !outer) return framework::Rectangle();
    framework::Rectangle r = edit_->frameRect();
    // The arrows' width, less one SM_CXEDGE, widens the bounds.
    if (arrowsWindow()) r.right += arrows_->frameRect().width() - GetSystemMetrics(SM_CXEDGE);
    return r.translated(framework::Point() - containerToParent(outer, editWindow()));
}

framework::Point WinDigitInputWidget::preferredSize() {
    if (!editWindow()) return kEmptySize;
    const framework::Rectangle r = edit_->frameRect();
    // An edit without a size falls back to 60 by 20.
    if (r.width() <= 0 || r.height() <= 0) return kEmptySize;
    return framework::Point(r.width(), r.height());
}

}  // namespace toolkit
