/*
 * Wraps a Windows dialog resource as a framework Dialog. It runs modelessly through open, with a
 * DialogHook pushed on the event dispatcher, or modally through runModal and DialogBoxParamA. Both
 * paths share dialogProc, which binds the WinDialog to its window at WM_INITDIALOG through
 * DWLP_USER and forwards later messages to handleMessage. runState_ is 1 when a modal run has been
 * asked for and 2 once the screen desktop's modal level is open. close, endModal and forgetWindow
 * end that level and reset runState_ to 0. Whether hook_ is set decides how WM_CLOSE and endModal
 * act.
 */
#include "WinDialog.h"

#include <cstring>
#include <new>

#include "Application.h"
#include "CallbackHooks.h"
#include "Cursor.h"
#include "Desktop.h"
#include "DialogItem.h"
#include "Failure.h"
#include "Loader.h"
#include "WinDialogItem.h"
#include "WinEvent.h"
#include "WinGC.h"
#include "WinHwnd.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"

namespace framework {

namespace {

constexpr char kWinDialogAccess[] = "WinDialog::access";

WinScreenDesktop* screenDesktop() {
    return lookupAs<WinScreenDesktop>(Desktop::current(), WinScreenDesktop::access);
}

HINSTANCE programInstance() {
    WinLoader* loader = WinLoader::current();
    return loader ? loader->instance() : GetModuleHandleA(nullptr);
}

// Holds a reference for the length of a call, when someone holds the object
// already (a fresh or dying object is left alone).
class KeepAlive {
public:
    explicit KeepAlive(Object* object) {
        if (object->referenceCount() > 0) held_.assign(object);
    }

private:
    Ref<Object> held_;
};

}  // namespace

const Key WinDialog::access(kWinDialogAccess);

// A mapped integer id is kept as the pointer value itself, and a text name is copied into name_.
// On a null mapping or a failed copy, templateName answers null, and open or runModal then fail
// with kNoMemory.
WinDialog::WinDialog(const char* name) {
    Loader* loader = Loader::current();
    const char* mapped = loader ? loader->mapResourceName(name) : name;
    if (!mapped) return;
    if (IS_INTRESOURCE(mapped)) {
        resourceNumber_ = mapped;
        return;
    }
    const std::size_t size = std::strlen(mapped) + 1;
    name_.reset(new (std::nothrow) char[size]);
    if (name_) std::memcpy(name_.get(), mapped, size);
}

// An open window is closed first, which also removes the hook; the second removeHook covers a hook
// left without a window.
WinDialog::~WinDialog() {
    if (window_) close();
    removeHook();
}

Dialog* WinDialog::create(const char* name, DialogController* controller) {
    // The Fresh wrapper holds the dialog while the controller is set, and release hands the dialog
    // to the caller at count 0.
    Fresh<WinDialog> dialog(new (std::nothrow) WinDialog(name));
    if (!dialog) fail(kNoMemory);
    if (controller) dialog->setController(controller);
    return dialog.release();
}

Dialog* openDialogByName(const char* name) { return WinDialog::create(name, nullptr); }

const char* WinDialog::templateName() const { return name_ ? name_.get() : resourceNumber_; }

// --- The surface ------------------------------------------------------------

void WinDialog::origin(Point& result) {
    // Client point (0, 0) converted to screen coordinates is the client area's top-left corner.
    POINT p{0, 0};
    ClientToScreen(window_, &p);
    result = Point(p.x, p.y);
}

void WinDialog::extent(Point& result) {
    RECT r{};
    GetClientRect(window_, &r);
    // GetClientRect's left and top are 0, so right and bottom are the client width and height.
    result = Point(r.right, r.bottom);
}

void WinDialog::resolution(Point& result) {
    HDC dc = GetDC(window_);
    result = Point(GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY));
    ReleaseDC(window_, dc);
}

GC* WinDialog::graphicsContext() {
    // There is no context before the dialog has a window; throwIfNull turns a failed allocation
    // into a failure.
    if (!window_) return nullptr;
    return throwIfNull(new (std::nothrow) WinWindowGC(window_));
}

// --- Opening, running and ending --------------------------------------------

void WinDialog::open() {
    // A dialog that is already open is left as it is.
    if (window_) return;
    const char* name = templateName();
    if (!name) fail(kNoMemory);
    WinLoader* loader = WinLoader::current();
    accelerators_ = loader ? loader->loadAccelerators(name) : nullptr;
    // The hook goes on the dispatcher before the window is made. Any failure there removes the
    // partly made hook and fails with kCleanedUp.
    if (!hook_) {
        try {
            hook_.assign(throwIfNull(new (std::nothrow) DialogHook(this)));
            Event::Dispatcher::current()->pushHook(modalessHook, hook_.get());
        } catch (...) {
            removeHook();
            fail(kCleanedUp);
        }
    }
    // CreateDialogParamA sends WM_INITDIALOG before it returns, with this in lParam, so dialogProc
    // has already set window_ when the result is stored.
    HWND made = CreateDialogParamA(programInstance(), name, nullptr, dialogProc, reinterpret_cast<LPARAM>(this));
    if (!made) {
        removeHook();
        fail(kNoMemory);
    }
    window_ = made;
    // Shows the dialog as a topmost window without moving or resizing it.
    SetWindowPos(made, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    if (WinLoader::platform() != 0) SetForegroundWindow(made);
}

void WinDialog::close() {
    // With runState_ 2, the screen desktop's modal level for this window must end before the
    // window goes.
    if (runState_ == 2) {
        if (WinScreenDesktop* screen = screenDesktop()) screen->endModal(window_);
        runState_ = 0;
    }
    // DestroyWindow leads to WM_NCDESTROY, whose forgetWindow also clears window_; clearing here
    // as well covers a window that was already gone.
    if (HWND window = window_) DestroyWindow(window);
    window_ = nullptr;
    removeHook();
}

void WinDialog::removeHook() {
    if (!hook_) return;
    // The local Ref keeps the hook alive after hook_ lets go, until forget and the dispatcher's
    // removal are done.
    Ref<DialogHook> hook(hook_);
    hook_.release();
    hook->forget();
    Event::Dispatcher::current()->removeHook(modalessHook, hook.get());
}

int WinDialog::runModal(Object* owner) {
    const char* name = templateName();
    if (!name) fail(kNoMemory);
    KeepAlive alive(this);
    setArrowCursor();
    // runState_ 1 makes WM_INITDIALOG call beginModal once the window exists.
    runState_ = 1;
    WinWindow* frame = lookupAs<WinWindow>(owner, WinWindow::access);
    // DialogBoxParamA returns only after EndDialog. The owner becomes the parent only when it
    // answers to WinWindow::access.
    const INT_PTR result = DialogBoxParamA(programInstance(), name, frame ? frame->handle() : nullptr, dialogProc,
                                           reinterpret_cast<LPARAM>(this));
    restoreCursor();
    // The window is gone by now, and window_ is cleared even if WM_NCDESTROY already did so.
    window_ = nullptr;
    // -1 means the dialog could not be made, and it is reported as kNoMemory.
    if (result == -1) fail(kNoMemory);
    return static_cast<int>(result);
}

void WinDialog::endModal(int result) {
    if (runState_ == 2) {
        if (WinScreenDesktop* screen = screenDesktop()) screen->endModal(window_);
        runState_ = 0;
    }
    // Without a hook the dialog is running modally, and EndDialog makes DialogBoxParamA return
    // result. A modeless dialog only leaves its modal level here and stays open.
    if (!hook_) EndDialog(window_, result);
}

void WinDialog::beginModal() {
    // A second call while the level is open does nothing.
    if (runState_ == 2) return;
    if (WinScreenDesktop* screen = screenDesktop()) screen->beginModal(window_, 1);
    runState_ = 2;
}

// --- Placing ----------------------------------------------------------------

void WinDialog::setClientExtent(Point size) {
    Rectangle frame = frameRect();
    Point current;
    extent(current);
    // Example: a client of 200 by 100 asked to be 250 by 100 widens the frame by 50.
    frame.right += size.x - current.x;
    frame.bottom += size.y - current.y;
    setFrameRect(frame);
}

Rectangle WinDialog::frameRect() { return windowFrameRect(window_); }

void WinDialog::setFrameRect(const Rectangle& frame) { setWindowFrameRect(window_, frame); }

DialogItem* WinDialog::createItem(int id) { return makeItem(id, GetDlgItem(window_, id)); }

void* WinDialog::lookup(const Key& key) {
    if (key == access) return this;
    return DisplaySurface::lookup(key);
}

// --- Messages ---------------------------------------------------------------

INT_PTR CALLBACK WinDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WinDialog* dialog = nullptr;
    // Only WM_INITDIALOG carries the pointer. It is stored in DWLP_USER and read back from there
    // for every later message. Messages that arrive before it find 0 and are left to the system.
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<WinDialog*>(lParam);
        if (dialog) {
            dialog->window_ = window;
            SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
        }
    } else {
        dialog = reinterpret_cast<WinDialog*>(GetWindowLongPtrA(window, DWLP_USER));
    }
    if (!dialog) return 0;
    callbackEntryHook();
    try {
        KeepAlive alive(dialog);
        return dialog->handleMessage(message, wParam, lParam);
    } catch (int code) {
        if (code != 0) {
            if (Application* application = Application::current()) application->reportError(code);
        }
    } catch (...) {
        // Nothing of another kind may cross the system's dialog functions.
    }
    return 0;
}

INT_PTR WinDialog::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    DialogController* controller = this->controller();
    switch (message) {
    case WM_INITDIALOG:
        // The dialog is centred before the controller sees it.
        centre();
        if (runState_ == 1) beginModal();
        if (controller) controller->opened();
        // The timer drives the controller's tick until WM_DESTROY kills it.
        SetTimer(window_, kTickTimer, kTickMilliseconds, nullptr);
        // 0 lets a focus that `opened` put on a control stand.
        return IsChild(window_, GetFocus()) ? 0 : 1;
    case WM_DESTROY:
        KillTimer(window_, kTickTimer);
        if (controller) controller->closed();
        return 0;
    case WM_NCDESTROY:
        // WM_NCDESTROY is the window's last message, and forgetWindow unbinds the dialog so
        // nothing later reaches it through DWLP_USER.
        forgetWindow();
        return 0;
    case WM_CLOSE:
        // A modeless dialog closes at once, and a modal one ends its run with 0.
        if (hook_) {
            close();
        } else {
            endModal(0);
        }
        return 1;
    case WM_TIMER:
        if (controller) controller->tick();
        return 0;
    case WM_COMMAND:
        return command(wParam);
    case WM_HSCROLL:
    case WM_VSCROLL:
        return scrolled(wParam, lParam);
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
        realizePalette(message, wParam);
        return 1;
    default:
        return 0;
    }
}

void WinDialog::forgetWindow() {
    // Destroyed without `close` (a modal run ending, or someone else
    // destroying the window): a level still open for it ends with it.
    if (runState_ == 2) {
        if (WinScreenDesktop* screen = screenDesktop()) screen->endModal(window_);
        runState_ = 0;
    }
    // Clearing DWLP_USER makes dialogProc ignore any further message for this window.
    if (window_) SetWindowLongPtrA(window_, DWLP_USER, 0);
    window_ = nullptr;
}

void WinDialog::centre() {
    const Rectangle frame = frameRect();
    const int width = frame.width();
    const int height = frame.height();
    Point screen;
    if (Desktop* desktop = Desktop::current()) {
        desktop->extent(screen);
    } else {
        screen = Point(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    }
    // Example: a frame 300 pixels wide on a 1024-pixel screen gets left = (1024 - 300) / 2 = 362.
    const int left = (screen.x - width) / 2;
    const int top = (screen.y - height) / 2;
    setFrameRect(Rectangle(left, top, left + width, top + height));
}

INT_PTR WinDialog::command(WPARAM wParam) {
    // LOWORD of wParam is the control id, and ids with no item are left to the system.
    DialogItem* control = item(LOWORD(wParam));
    if (!control) return 0;
    if (DialogController* controller = this->controller()) return controller->itemNotify(control);
    // Without a controller only a click ends a modal run: an edit field's
    // focus and change notifications or a combo box's new selection would
    // end it before the user has done anything.
    if (runState_ != 0 && HIWORD(wParam) == 0) endModal(control->id());
    return 1;
}

INT_PTR WinDialog::scrolled(WPARAM wParam, LPARAM lParam) {
    auto control = reinterpret_cast<HWND>(lParam);
    if (!control) return 0;  // the dialog's own scroll bars
    DialogItem* scrolledItem = item(GetWindowLongA(control, GWL_ID));
    // Only items that answer to WinScrollerItem::access are moved, and other controls are left to
    // the system.
    auto* scroller = static_cast<ScrollerItem*>(lookupAs<WinScrollerItem>(scrolledItem, WinScrollerItem::access));
    if (!scroller) return 0;
    int minimum = 0;
    int maximum = 0;
    GetScrollRange(control, SB_CTL, &minimum, &maximum);
    const int value = scroller->value();
    int next = value;
    // Example: with range 0 to 10 and value 4, line up gives 3, line down 5, page up 0 and page
    // down 10.
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
        next = value - 1 < minimum ? minimum : value - 1;
        break;
    case SB_LINEDOWN:
        next = value + 1 > maximum ? maximum : value + 1;
        break;
    case SB_PAGEUP:
    case SB_TOP:
        next = minimum;
        break;
    case SB_PAGEDOWN:
    case SB_BOTTOM:
        next = maximum;
        break;
    case SB_THUMBPOSITION:
        // The thumb position is the high word read as a signed 16-bit value; SB_THUMBTRACK and
        // other codes fall to default and change nothing.
        next = static_cast<short>(HIWORD(wParam));
        break;
    default:
        return 0;
    }
    scroller->setValue(next);
    if (DialogController* controller = this->controller()) return controller->itemNotify(scrolledItem);
    // Without a controller, each accepted scroll ends a modal run with the control's id.
    if (runState_ != 0) endModal(scrolledItem->id());
    return 1;
}

void WinDialog::realizePalette(UINT message, WPARAM wParam) {
    // A palette change caused by this dialog is ignored.
    if (message == WM_PALETTECHANGED && reinterpret_cast<HWND>(wParam) == window_) return;
    WinLoader* loader = WinLoader::current();
    HPALETTE palette = loader ? loader->palette() : nullptr;
    if (!palette) return;
    HDC dc = GetDC(window_);
    // WM_PALETTECHANGED selects the palette as background, and WM_QUERYNEWPALETTE selects it as
    // foreground.
    HPALETTE previous = SelectPalette(dc, palette, message == WM_PALETTECHANGED ? TRUE : FALSE);
    const UINT changed = RealizePalette(dc);
    // When entries changed, the dialog repaints and answers 1 through DWLP_MSGRESULT.
    if (changed != 0 && changed != GDI_ERROR) {
        InvalidateRect(window_, nullptr, FALSE);
        SetWindowLongPtrA(window_, DWLP_MSGRESULT, 1);
    }
    // The previous palette goes back into the DC before the DC is released.
    SelectPalette(dc, previous, TRUE);
    ReleaseDC(window_, dc);
}

// --- The modeless hook ------------------------------------------------------

int DialogHook::handle(Object& message) {
    auto* record = lookupAs<WinEvent::Message>(&message, WinEvent::self);
    HWND window = dialog_ ? dialog_->handle() : nullptr;
    // Only wrapped window messages are handled, and only while the dialog has a window.
    if (!record || !window) return 0;
    HACCEL table = dialog_->accelerators();
    // Accelerators are tried before the dialog's own keyboard handling, and either one taking the
    // message answers 1.
    if (table && TranslateAcceleratorA(window, table, &record->msg)) return 1;
    return IsDialogMessageA(window, &record->msg) ? 1 : 0;
}

void* DialogHook::lookup(const Key& key) {
    // The hook answers to the same modalessHook key under which it is pushed and removed.
    if (key == modalessHook) return static_cast<EventHook*>(this);
    return RefObject::lookup(key);
}

}  // namespace framework
