/*
 * Implements the command-range drop-down. MenuWidget keeps the chosen index and maps it to command
 * ids, while WinMenuWidget backs it with a Win32 combo box held through the nested List wrapper.
 * makeWindow builds the combo box lazily and fills it from the label string, and layout positions
 * it. The parent reflects WM_COMMAND notifications to List, which writes the new choice into the
 * widget and performs it. The widget and List point at each other; the widget's destructor clears
 * List's pointer, and the handlers check it before use.
 */
#include "MenuWidget.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Command.h"
#include "Container.h"
#include "ControlItem.h"
#include "GC.h"
#include "Loader.h"
#include "WinWindow.h"

namespace toolkit {

namespace {
constexpr char kMenuWidgetSelf[] = "MenuWidget::self";
constexpr int kMinimumWidth = 50;
constexpr int kListHeight = 100;  // with the dropped list
constexpr int kTextSize = 256;
}  // namespace

const framework::Key MenuWidget::self(kMenuWidgetSelf);

MenuWidget* MenuWidget::create(int labelId) {
    auto* widget = new (std::nothrow) WinMenuWidget(labelId);
    // Allocation failure is reported as the int -1.
    if (!widget) throw -1;
    return widget;
}

void MenuWidget::updateState() {
    CommandWidget::updateState();
    framework::Container* outer = container();
    framework::MenuSelection* selection = framework::menuSelectionOf(outer ? outer->window() : nullptr);
    if (!selection) return;
    // Scans from the last entry down, so when several of the ids are selected the highest index
    // wins; when none is, the current entry stays.
    for (int i = count(); i-- > 0;) {
        if (selection->isSelected(commandId() + i)) {
            select(i);
            return;
        }
    }
}

// The entry index offsets the base command: commandId 300 with entry 2 chosen sends 302.
void MenuWidget::execute() { sendCommand(commandId() + current_); }

void* MenuWidget::lookup(const framework::Key& key) {
    if (key == self) return this;
    return CommandWidget::lookup(key);
}

// The combo box: its choice and close-up, reflected by the parent, and the
// keyboard focus it receives.
class WinMenuWidget::List : public framework::RefObject, public framework::WinHwnd {
public:
    explicit List(WinMenuWidget* widget) : widget(widget) {}
    void handleMessage(framework::MessageFrame& frame) override {
        callDefault(frame);
        if (frame.message == WM_SETFOCUS && widget) widget->takeFocus();
        if (frame.message == WM_DESTROY) attach(nullptr);
    }
    void handleReflected(framework::MessageFrame& frame) override {
        if (frame.message != WM_COMMAND || !widget) {
            WinHwnd::handleReflected(frame);
            return;
        }
        // Holds a count on the widget so that it stays alive through execute.
        framework::Ref<framework::Object> keep(widget);
        switch (HIWORD(frame.wParam)) {
        case CBN_SELCHANGE:
            // CB_GETCURSEL answers the new choice, or -1 when nothing is selected.
            widget->current_ = static_cast<int>(SendMessageA(handle(), CB_GETCURSEL, 0, 0));
            widget->execute();
            break;
        case CBN_CLOSEUP:
            widget->moveFocus(1);
            break;
        default:
            WinHwnd::handleReflected(frame);
        }
    }
    WinMenuWidget* widget;  // cleared when the widget goes
};

WinMenuWidget::WinMenuWidget(int labelId) { setLabelId(labelId); }

WinMenuWidget::~WinMenuWidget() {
    if (list_) {
        // Clearing the back pointer first keeps messages sent during destroyWindow from reaching
        // this widget while it is being destroyed.
        list_->widget = nullptr;
        list_->destroyWindow();
    }
}

HWND WinMenuWidget::listWindow() const { return list_ ? list_->handle() : nullptr; }

int WinMenuWidget::count() {
    HWND list = listWindow();
    // CB_GETCOUNT answers CB_ERR (-1) on failure; that is clamped to 0, as is the case without a
    // list.
    return list ? std::max(0, static_cast<int>(SendMessageA(list, CB_GETCOUNT, 0, 0))) : 0;
}

void WinMenuWidget::select(int index) {
    if (index == current_) return;
    current_ = index;
    if (HWND list = listWindow()) SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void WinMenuWidget::redisplay() {
    // Enabled only while the widget is open and has at least one entry.
    if (HWND list = listWindow()) EnableWindow(list, isOpen() && count() > 0 ? TRUE : FALSE);
}

void WinMenuWidget::setContainer(framework::Container* container) {
    MenuWidget::setContainer(container);
    if (container && !list_) makeWindow();
}

void WinMenuWidget::makeWindow() {
    framework::Container* outer = container();
    auto* frame = framework::lookupAs<framework::WinWindow>(outer ? outer->window() : nullptr,
                                                            framework::WinWindow::access);
    HWND parent = frame ? frame->handle() : nullptr;
    // Without a native parent window nothing is made, and layout tries again later.
    if (!parent) return;
    // Made without WS_VISIBLE at (-1000, -1000); it is sized below, shown without activation at
    // the end, and moved into place by layout.
    HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, "COMBOBOX", "",
                                WS_CHILD | WS_CLIPSIBLINGS | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, -1000, -1000,
                                kMinimumWidth, kListHeight, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!list) throw -1;
    list_ = new List(this);
    list_->adopt(list);
    SendMessageA(list, WM_SETFONT, static_cast<WPARAM>(SendMessageA(parent, WM_GETFONT, 0, 0)), 0);

    char text[kTextSize] = "";
    // With no loader, or an empty string, the text stays empty and the list gets no items.
    if (framework::Loader* loader = framework::Loader::current()) loader->loadString(labelId(), text, sizeof text);
    const std::size_t length = std::strlen(text);
    framework::Ref<framework::GC> gc(outer->graphicsContext());
    int widest = 0;
    if (length > 0) {
        // The last character is the separator, so the final item is always terminated: "a,b," adds
        // "a" and "b".
        const char separator = text[length - 1];
        char* item = text;
        for (char* p = text; p < text + length; ++p) {
            if (*p != separator) continue;
            *p = '\0';
            SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            // The widest item, measured in the container's context, sets the width; without a
            // context the width stays at the minimum.
            if (gc) widest = std::max(widest, gc->textExtent(item, 0).x);
            item = p + 1;
        }
    }
    // Adds room for two client edges, the scroll bar's width and 6 pixels: widest 80 with edges of
    // 2 and a scroll bar of 17 gives 107.
    const int width = std::max(
        kMinimumWidth, widest + 2 * GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXVSCROLL) + 6);
    SetWindowPos(list, nullptr, 0, 0, width, kListHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(current_), 0);
    // The list starts as the widget's state says (it is redisplayed only on
    // a change); without items it stays disabled.
    redisplay();
    ShowWindow(list, SW_SHOWNA);
}

void WinMenuWidget::layout(const framework::Rectangle& rect, int) {
    framework::Container* outer = container();
    if (!outer) return;
    if (!list_) makeWindow();
    if (!listWindow()) return;
    const framework::Rectangle placed = rect.translated(containerToParent(outer, listWindow()));
    // The height is always kListHeight, which includes the dropped list, whatever the height of
    // rect.
    list_->setFrameRect(framework::Rectangle(placed.left, placed.top, placed.right, placed.top + kListHeight));
}

framework::Rectangle WinMenuWidget::bounds() {
    framework::Container* outer = container();
    if (!listWindow() || !outer) return framework::Rectangle();
    // Takes away the container-to-parent offset that layout added, giving the bounds in container
    // coordinates.
    return list_->frameRect().translated(framework::Point() - containerToParent(outer, listWindow()));
}

framework::Point WinMenuWidget::preferredSize() {
    if (!listWindow()) return framework::Point();
    const framework::Rectangle r = list_->frameRect();
    return framework::Point(r.width(), r.height());
}

void WinMenuWidget::focus(int gained) {
    if (!gained) return;
    if (listWindow() && isOpen())
        SetFocus(listWindow());
    else
        moveFocus(1);
}

void* WinMenuWidget::lookup(const framework::Key& key) {
    // The list's window wrapper, or null before the list exists.
    if (key == framework::windowsEntity) return list_ ? static_cast<framework::WinHwnd*>(list_.get()) : nullptr;
    return MenuWidget::lookup(key);
}

}  // namespace toolkit
