/*
 * Implements the input widget with three cooperating objects: a STATIC frame window that paints
 * the edit's ground and keeps the edit vertically centred, the EDIT child inside it, and a
 * keyboard hook on the event dispatcher that offers first presses of Enter and Escape in the edit
 * to the widget. The windows are made the first time a container is set, under the root window
 * found from that container. Frame and hook point back to the widget; the destructor clears those
 * pointers before destroying the windows. Losing focus runs the widget's command unless the owner
 * is minimised.
 */
#include "WinInputWidget.h"

#include <algorithm>

#include "Container.h"
#include "ControlItem.h"
#include "Event.h"
#include "WinDialogItem.h"
#include "WinEvent.h"
#include "WinWindow.h"

namespace toolkit {

namespace {
// The edit wants every key (Enter and Escape reach the hook, Tab is typed)
// and keeps its selection: DLGC_WANTALLKEYS | DLGC_HASSETSEL.
constexpr LRESULT kEditDialogCode = DLGC_WANTALLKEYS | DLGC_HASSETSEL;

// Checks the root ancestor, so a minimised top-level window counts even when the owner is a child
// control.
bool ownerMinimised(HWND owner) { return owner && IsIconic(GetAncestor(owner, GA_ROOT)); }
}  // namespace

// The white frame around the edit: paints its ground, keeps the edit centred
// and passes the edit's notifications to the widget.
class WinInputWidget::Frame : public framework::RefObject, public framework::WinHwnd {
public:
    explicit Frame(WinInputWidget* widget) : widget(widget) {}
    void handleMessage(framework::MessageFrame& frame) override;
    // Frame messages check this pointer before each use, since the frame can outlive the widget
    // until its window is destroyed.
    WinInputWidget* widget;  // cleared when the widget goes
};

// Takes every key through kEditDialogCode and leaves all else to the default edit procedure.
class WinInputWidget::Edit : public framework::RefObject, public framework::WinHwnd {
public:
    void handleMessage(framework::MessageFrame& frame) override {
        if (frame.message == WM_GETDLGCODE) {
            frame.result = kEditDialogCode;
            return;
        }
        callDefault(frame);
        // The window is detached only after the default handling of WM_DESTROY has run.
        if (frame.message == WM_DESTROY) attach(nullptr);
    }
};

// Offers the edit's key presses to the widget before they are translated.
class WinInputWidget::KeyHook : public framework::RefObject, public framework::EventHook {
public:
    explicit KeyHook(WinInputWidget* widget) : widget(widget) {}
    // Answers non-zero when the widget took the key, and 0 to let the message go on its usual way.
    int handle(framework::Object& message) override {
        auto* queued = framework::lookupAs<framework::WinEvent::Message>(&message, framework::WinEvent::self);
        if (!queued || !widget) return 0;
        const MSG& msg = queued->msg;
        // Repeats (bit 30: the key was already down) pass.
        if (msg.message != WM_KEYDOWN || msg.hwnd != widget->editWindow() || (msg.lParam & (1L << 30))) return 0;
        return widget->keyDown(msg.wParam);
    }
    void* lookup(const framework::Key& key) override {
        // Makes the hook reachable under Event::hook, the key the dispatcher's pushHook and
        // removeHook use.
        if (key == framework::Event::hook) return static_cast<framework::EventHook*>(this);
        return RefObject::lookup(key);
    }
    WinInputWidget* widget;  // cleared when the widget goes
};

void WinInputWidget::Frame::handleMessage(framework::MessageFrame& frame) {
    const HWND self = handle();
    switch (frame.message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(self, &paint);
        HWND edit = widget ? widget->editWindow() : nullptr;
        // The ground brush comes from the parent's WM_CTLCOLOREDIT answer for the edit, so it
        // matches the edit's own background; with no brush the system window colour is used.
        auto brush = reinterpret_cast<HBRUSH>(
            SendMessageA(GetParent(self), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit)));
        FillRect(dc, &paint.rcPaint, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
        EndPaint(self, &paint);
        return;
    }
    case WM_SIZE: {
        callDefault(frame);
        HWND edit = widget ? widget->editWindow() : nullptr;
        if (!edit) return;
        TEXTMETRICA metrics{};
        HDC dc = GetDC(edit);
        HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(edit, WM_GETFONT, 0, 0)));
        GetTextMetricsA(dc, &metrics);
        SelectObject(dc, previous);
        ReleaseDC(edit, dc);
        RECT format{};
        SendMessageA(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
        const int width = LOWORD(frame.lParam);
        const int height = HIWORD(frame.lParam);
        // The edit is one text line tall plus the formatting rectangle's top margin above and
        // below; with tmHeight 13 and top 1 it is 15, and in a frame 21 high it is placed at y =
        // 3.
        const int editHeight = metrics.tmHeight + 2 * std::max(0L, static_cast<long>(format.top));
        MoveWindow(edit, 0, std::max(0, (height - editHeight) / 2), width, editHeight, TRUE);
        return;
    }
    case WM_MOVE:
        callDefault(frame);
        // After the frame moves, the edit is invalidated without erasing so its contents are
        // redrawn at the new place.
        if (widget && widget->editWindow()) InvalidateRect(widget->editWindow(), nullptr, FALSE);
        return;
    case WM_COMMAND:
        if (widget && reinterpret_cast<HWND>(frame.lParam) == widget->editWindow()) {
            // execute or textChanged may drop the last reference to the widget; the local
            // reference keeps it alive until the handling ends.
            framework::Ref<framework::Object> keep(widget);
            if (HIWORD(frame.wParam) == EN_KILLFOCUS) {
                // The command runs on losing focus unless the owner's root window is minimised.
                if (!ownerMinimised(widget->owner_)) widget->execute();
            } else if (HIWORD(frame.wParam) == EN_UPDATE) {
                widget->textChanged();
            }
            return;
        }
        callDefault(frame);
        return;
    default:
        callDefault(frame);
        if (frame.message == WM_DESTROY) attach(nullptr);
    }
}

WinInputWidget::WinInputWidget() = default;

// The back-pointers are cleared first so messages sent while destroying the windows reach no
// widget; the edit goes before its parent frame.
WinInputWidget::~WinInputWidget() {
    if (hook_) {
        hook_->widget = nullptr;
        framework::Event::Dispatcher::current()->removeHook(framework::Event::hook, hook_.get());
    }
    if (frame_) frame_->widget = nullptr;
    if (edit_) edit_->destroyWindow();
    if (frame_) frame_->destroyWindow();
}

HWND WinInputWidget::frameWindow() const { return frame_ ? frame_->handle() : nullptr; }
HWND WinInputWidget::editWindow() const { return edit_ ? edit_->handle() : nullptr; }

void WinInputWidget::setContainer(framework::Container* container) {
    // True only for the first non-null container on a widget with no owner and no frame, so later
    // calls never make a second set of windows.
    const bool first = container && !owner_ && !frame_;
    InputWidget::setContainer(container);
    if (first) makeWindows();
}

void WinInputWidget::makeWindows() {
    // The owner is the container's window handle, or else the root window of a dialog item's
    // control; without either, no windows are made.
    framework::Object* window = container()->window();
    if (auto* frame = framework::lookupAs<framework::WinWindow>(window, framework::WinWindow::access))
        owner_ = frame->handle();
    if (!owner_)
        if (auto* item = framework::lookupAs<framework::WinDialogItem>(window, framework::WinDialogItem::access))
            owner_ = GetAncestor(item->control(), GA_ROOT);
    if (!owner_) return;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // The frame starts hidden, off-screen and empty; layout gives it its real place.
    HWND frameWindow = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_CLIPSIBLINGS | SS_WHITERECT, -1000, -1000, 0, 0,
                                       owner_, nullptr, instance, nullptr);
    // A failed window creation throws -1.
    if (!frameWindow) throw -1;
    frame_ = new Frame(this);
    frame_->adopt(frameWindow);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_OEMCONVERT | ES_AUTOHSCROLL, 0, 0, 0, 0,
                                frameWindow, nullptr, instance, nullptr);
    if (!edit) throw -1;
    edit_ = new Edit;
    edit_->adopt(edit);
    // The edit takes the owner's font.
    SendMessageA(edit, WM_SETFONT, static_cast<WPARAM>(SendMessageA(owner_, WM_GETFONT, 0, 0)), 0);
    // The edit's length limit is set only for a positive maxLength_.
    if (maxLength_ > 0) SendMessageA(edit, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
    hook_ = new KeyHook(this);
    // The hook is pushed on the current dispatcher; the destructor removes it from the current
    // dispatcher again.
    framework::Event::Dispatcher::current()->pushHook(framework::Event::hook, hook_.get());
    SetWindowTextA(edit, text_ ? text_.get() : "");
    // SW_SHOWNA shows the frame without activating it.
    ShowWindow(frameWindow, SW_SHOWNA);
}

int WinInputWidget::keyDown(WPARAM key) {
    if (key != VK_RETURN && key != VK_ESCAPE) return 0;
    // The command may drop the widget.
    framework::Ref<framework::Object> keep(this);
    // Escape first puts back the stored text, then runs the same command as Enter.
    if (key == VK_ESCAPE && editWindow()) SetWindowTextA(editWindow(), text_ ? text_.get() : "");
    execute();
    return 1;
}

int WinInputWidget::textLength() { return editWindow() ? GetWindowTextLengthA(editWindow()) : 0; }

void WinInputWidget::getText(char* buffer, int size) {
    // A size of 0 or less names no room at all.
    if (!buffer || size <= 0) return;
    // The buffer is emptied first so it holds an empty string when there is no edit.
    buffer[0] = '\0';
    if (editWindow()) GetWindowTextA(editWindow(), buffer, size);
}

void WinInputWidget::focusAndSelect() {
    HWND edit = editWindow();
    if (!edit) return;
    if (GetFocus() != edit) SetFocus(edit);
    // Selecting from 0 to -1 selects all the text.
    SendMessageA(edit, EM_SETSEL, 0, -1);
}

void WinInputWidget::layout(const framework::Rectangle& rect, int) {
    framework::Container* outer = container();
    if (!frame_ || !frame_->handle() || !outer) return;
    // The rectangle arrives in container coordinates and is shifted by the container's offset
    // within the frame's parent.
    frame_->setFrameRect(rect.translated(containerToParent(outer, frame_->handle())));
}

framework::Rectangle WinInputWidget::bounds() {
    framework::Container* outer = container();
    if (!frame_ || !frame_->handle() || !outer) return framework::Rectangle();
    // The inverse of layout: the frame's rectangle is shifted back into container coordinates, and
    // an empty rectangle comes back when there is no frame or container.
    return frame_->frameRect().translated(framework::Point() - containerToParent(outer, frame_->handle()));
}

}  // namespace toolkit
