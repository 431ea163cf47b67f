/*
 * Runs a dialog template as a modal window with its own message loop, routing the window's
 * messages through a static procedure to the WinDialog object bound at WM_INITDIALOG. runModal()
 * creates the window modeless, disables the owner and pumps messages until endDialog() sets the
 * end flag; handle() chooses between registered command handlers, the onOk/onCancel defaults and
 * registered message handlers. The window is destroyed when runModal() returns, so hwnd() is null
 * outside a run.
 */
#include "WinDialog.h"

#include <vector>

namespace winui {

WinDialog::WinDialog(HINSTANCE resources, int templateId, HWND owner)
    : resources_(resources), templateId_(templateId), owner_(owner) {}

WinDialog::~WinDialog() {
    if (hwnd_) DestroyWindow(hwnd_);
}

INT_PTR WinDialog::runModal() {
    ended_ = false;
    result_ = 0;
    // Passing this as the creation parameter lets dialogProc bind the object at WM_INITDIALOG.
    hwnd_ = CreateDialogParamA(resources_, MAKEINTRESOURCEA(templateId_), owner_, dialogProc,
                               reinterpret_cast<LPARAM>(this));
    if (!hwnd_) return -1;
    // The owner is re-enabled afterwards only when this call disabled it, so an owner disabled
    // elsewhere stays disabled.
    const bool disableOwner = owner_ && IsWindowEnabled(owner_);
    if (disableOwner) EnableWindow(owner_, FALSE);
    // A modal dialog is shown whether or not its template says so.
    if (!ended_) ShowWindow(hwnd_, SW_SHOW);
    MSG msg;
    // The loop is skipped when onInitDialog() already called endDialog(); each pass rechecks
    // ended_, which only endDialog() sets.
    while (!ended_) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {  // WM_QUIT belongs to the outer loop
            // GetMessage has consumed the quit request here; posting it again with the same exit
            // code hands it on once this dialog closes.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // A negative result means GetMessage failed; runModal then answers whatever result_ holds,
        // 0 unless endDialog ran.
        if (got < 0) break;
        if (preTranslateMessage(msg)) continue;
        // IsDialogMessage handles Tab, arrows, Enter and Escape for the controls; only messages it
        // declines are translated and dispatched.
        if (!IsDialogMessageA(hwnd_, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // The owner is enabled before the dialog is destroyed so that activation can return to it
    // instead of another application's window.
    if (disableOwner) {
        EnableWindow(owner_, TRUE);
        SetActiveWindow(owner_);
    }
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    return result_;
}

void WinDialog::endDialog(INT_PTR result) {
    ended_ = true;
    result_ = result;
    // Wakes the loop when called from a handler that did not come through it.
    if (hwnd_) PostMessageA(hwnd_, WM_NULL, 0, 0);
}

void WinDialog::setItemText(int id, const std::string& text) { SetDlgItemTextA(hwnd_, id, text.c_str()); }

std::string WinDialog::itemText(int id) const {
    HWND control = item(id);
    // GetWindowTextLength excludes the terminator, so the buffer takes one more; the copy uses the
    // count GetWindowText reports.
    const int n = control ? GetWindowTextLengthA(control) : 0;
    if (n <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    const int got = GetWindowTextA(control, buffer.data(), n + 1);
    return std::string(buffer.data(), got > 0 ? static_cast<size_t>(got) : 0);
}

void WinDialog::setCaption(const std::string& text) { SetWindowTextA(hwnd_, text.c_str()); }

void WinDialog::setTimer(UINT_PTR id, UINT milliseconds) { SetTimer(hwnd_, id, milliseconds, nullptr); }

void WinDialog::killTimer(UINT_PTR id) { KillTimer(hwnd_, id); }

bool WinDialog::setProperty(const std::string& name, HANDLE value) {
    return SetPropA(hwnd_, name.c_str(), value) != FALSE;
}

bool WinDialog::appendSystemMenuCommand(UINT id, const std::string& text) {
    HMENU menu = GetSystemMenu(hwnd_, FALSE);
    if (!menu) return false;
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, id, text.c_str());
    return true;
}

void WinDialog::setIcons(HICON big, HICON small) {
    SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void WinDialog::onMessage(UINT message, MessageHandler handler) { messages_[message] = std::move(handler); }

void WinDialog::onCommand(int id, std::function<void()> handler) { commands_[id] = std::move(handler); }

INT_PTR CALLBACK WinDialog::dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WinDialog* self;
    // Only WM_INITDIALOG carries the object, in lParam; it is kept in the window's DWLP_USER slot
    // and later messages read it back from there.
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<WinDialog*>(lParam);
        SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = hwnd;
    } else {
        self = reinterpret_cast<WinDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    }
    // Messages before WM_INITDIALOG, such as WM_SETFONT, find no stored object and get the
    // system's handling.
    return self ? self->handle(message, wParam, lParam) : FALSE;
}

INT_PTR WinDialog::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return onInitDialog() ? TRUE : FALSE;
    // A command registered with onCommand wins over the onOk()/onCancel() defaults; other ids fall
    // through to a registered WM_COMMAND message handler, if any.
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        const auto found = commands_.find(id);
        if (found != commands_.end()) {
            found->second();
            return TRUE;
        }
        if (id == IDOK) { onOk(); return TRUE; }
        if (id == IDCANCEL) { onCancel(); return TRUE; }
    }
    const auto found = messages_.find(message);
    if (found != messages_.end()) {
        LRESULT result = 0;
        // A handler answering false leaves the message to the system's dialog handling.
        if (!found->second(wParam, lParam, result)) return FALSE;
        // These messages answer through the procedure's return value itself.
        if (message == WM_QUERYDRAGICON || message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORDLG)
            return static_cast<INT_PTR>(result);
        // Other messages return TRUE with the handler's result placed in DWLP_MSGRESULT.
        SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, result);
        return TRUE;
    }
    // Reached only when no WM_CLOSE handler is registered; the close box then acts as the Cancel
    // command.
    if (message == WM_CLOSE) {
        const auto cancel = commands_.find(IDCANCEL);
        if (cancel != commands_.end()) cancel->second(); else onCancel();
        return TRUE;
    }
    return FALSE;
}

}  // namespace winui
