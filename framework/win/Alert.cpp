/*
 * Builds alert message boxes from message strings and shows alert dialogs from dialog templates.
 * alertV splits a message into icon number, title and format, fills the format with the arguments
 * into an AlertBox, and hands the box to the registered alert road or to showAlertBox on the
 * calling thread. showAlertBox and alertDialog take the first visible top-level window of the
 * process as owner, and show the arrow cursor while the box or dialog is up. The message-box call,
 * the road and the modal hooks are file-wide settings that the setters swap, each answering the
 * one it replaced.
 */
#include "Alert.h"

#include <atomic>
#include <cstring>

#include "Cursor.h"
#include "Failure.h"
#include "Loader.h"
#include "WinLoader.h"

namespace framework {

namespace {

int systemMessageBox(HWND owner, const char* text, const char* title, UINT style) {
    return MessageBoxA(owner, text, title, style);
}

MessageBoxCall messageBoxCall = systemMessageBox;
AlertModalHooks modalHooks;
std::atomic<AlertRoad> alertRoad{nullptr};

// EnumWindows callback that skips windows of other processes, hidden windows and child windows.
// Answering FALSE at the first match stops the enumeration, so the first qualifying window in
// enumeration order is the one kept.
BOOL CALLBACK findVisibleOfProcess(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    if (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// WinLoader::platform() picks the call: non-zero takes SetForegroundWindow, zero takes
// SetActiveWindow.
void bringToFront(HWND window) {
    if (WinLoader::platform()) {
        SetForegroundWindow(window);
    } else {
        SetActiveWindow(window);
    }
}

// The icon of a message's leading number.
UINT iconOf(const char*& p) {
    // Reads the digits at p and leaves p on the first character after them; no digits read as 0.
    // For "0%Error%..." the icon is MB_ICONHAND and p stops at the '%', while 3 or more gives no
    // icon.
    int number = 0;
    if (static_cast<signed char>(*p) >= '0') {
        while (*p >= '0' && *p <= '9') number = number * 10 + (*p++ - '0');
    }
    switch (number) {
    case 0: return MB_ICONHAND;
    case 1: return MB_ICONASTERISK;
    case 2: return MB_ICONEXCLAMATION;
    default: return 0;
    }
}

// The arguments of an alert dialog, handed to its procedure.
struct DialogArguments {
    // Wraps the va_list so that its address can travel to the dialog procedure through the LPARAM.
    va_list arguments;
};

}  // namespace

MessageBoxCall setMessageBoxCall(MessageBoxCall call) {
    MessageBoxCall previous = messageBoxCall;
    // A null call puts systemMessageBox back, so messageBoxCall is never null.
    messageBoxCall = call ? call : systemMessageBox;
    return previous;
}

AlertModalHooks setAlertModalHooks(AlertModalHooks hooks) {
    AlertModalHooks previous = modalHooks;
    modalHooks = hooks;
    return previous;
}

// The road is atomic because alerts may be raised on any thread; exchange answers the road it
// replaces.
AlertRoad setAlertRoad(AlertRoad road) { return alertRoad.exchange(road); }

int showAlertBox(const AlertBox& box) {
    setArrowCursor();
    HWND owner = findProcessWindow();
    if (owner) bringToFront(owner);
    const int answer = messageBoxCall(owner, box.text, box.title, box.style);
    // The cursor is restored whatever the box answered.
    restoreCursor();
    return answer;
}

HWND findProcessWindow() {
    HWND found = nullptr;
    EnumWindows(findVisibleOfProcess, reinterpret_cast<LPARAM>(&found));
    return found;
}

void beep() { MessageBeep(MB_OK); }

int alertV(const char* message, int cancel, va_list arguments) {
    AlertBox box{};
    char* const title = box.title;
    char* const text = box.text;
    box.style = cancel ? MB_OKCANCEL : MB_OK;
    // A null message shows as an empty error box.
    const char* p = message ? message : "";
    box.style |= iconOf(p);

    // The title is what lies between the first and second '%', and the text is the format after
    // the second. Without a first '%' both stay empty; without a second, the title is kept and the
    // text stays empty.
    p = std::strchr(p, '%');
    if (p) {
        ++p;
        int n = 0;
        while (*p && *p != '%') {
            const bool lead = IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1];
            const int size = lead ? 2 : 1;
            // The title takes at most 127 bytes, so the zeroed box keeps title[127] as its
            // terminator; the rest of a longer title is skipped but still walked.
            if (n < 126) {
                // A lead byte brings its trail byte along, even as the 127th.
                std::memcpy(title + n, p, size);
                n += size;
            }
            p += size;
        }
        if (*p == '%') wvsprintfA(text, p + 1, arguments);
    }

    const AlertRoad road = alertRoad.load();
    // With a road, the box goes wherever the road takes it, and the answer comes back through the
    // road.
    const int answer = road ? road(box) : showAlertBox(box);
    // Only a cancellable alert looks at the answer; anything but OK leaves through
    // fail(kCancelled).
    if (cancel && answer != IDOK) fail(kCancelled);
    return cancel;
}

int alert(const char* text, int cancel, ...) {
    va_list arguments;
    va_start(arguments, cancel);
    // The try keeps va_end paired with va_start when alertV throws on Cancel.
    try {
        const int answer = alertV(text, cancel, arguments);
        va_end(arguments);
        return answer;
    } catch (...) {
        va_end(arguments);
        throw;
    }
}

int alertById(int id, int cancel, ...) {
    char text[256] = {};
    // Without a current loader or a found string the text stays empty, which alertV shows as an
    // empty error box.
    if (Loader* loader = Loader::current()) loader->loadString(id, text, sizeof text);
    va_list arguments;
    va_start(arguments, cancel);
    try {
        const int answer = alertV(text, cancel, arguments);
        va_end(arguments);
        return answer;
    } catch (...) {
        va_end(arguments);
        throw;
    }
}

INT_PTR CALLBACK alertDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // Only the first STATIC child with a positive control id is treated as the format; the
        // break stops after it.
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (GetDlgCtrlID(child) <= 0) continue;
            char className[8] = {};
            GetClassNameA(child, className, sizeof className);
            if (lstrcmpiA(className, "STATIC") != 0) continue;
            char format[256] = {};
            char text[1024] = {};
            GetWindowTextA(child, format, sizeof format);
            auto* given = reinterpret_cast<DialogArguments*>(lParam);
            if (given) {
                va_list arguments;
                // va_copy leaves the dialog's own argument list unconsumed.
                va_copy(arguments, given->arguments);
                wvsprintfA(text, format, arguments);
                va_end(arguments);
            } else {
                // Without arguments the template's text is kept as it stands.
                lstrcpynA(text, format, sizeof text);
            }
            SetWindowTextA(child, text);
            break;
        }
        bringToFront(dialog);
        if (modalHooks.begin) modalHooks.begin(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        // Only commands from controls (lParam non-zero) whose notification code is 0 end the
        // dialog, answering the control id; the end hook runs before EndDialog.
        if (lParam != 0 && LOWORD(wParam) == wParam) {
            if (modalHooks.end) modalHooks.end(dialog);
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        if (modalHooks.end) modalHooks.end(dialog);
        // The close box answers 0.
        EndDialog(dialog, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

int alertDialog(const char* name, ...) {
    WinLoader* loader = WinLoader::current();
    HINSTANCE instance = loader ? loader->instance() : GetModuleHandleA(nullptr);
    const char* mapped = loader ? loader->mapResourceName(name) : name;
    DialogArguments given;
    // The arguments stay valid throughout, since DialogBoxParamA returns only when the dialog has
    // ended; va_end follows it.
    va_start(given.arguments, name);
    setArrowCursor();
    const INT_PTR answer =
        DialogBoxParamA(instance, mapped, findProcessWindow(), alertDialogProc, reinterpret_cast<LPARAM>(&given));
    va_end(given.arguments);
    restoreCursor();
    // DialogBoxParamA answers -1 when the dialog cannot be made.
    if (answer == -1) fail(kNoMemory);
    return static_cast<int>(answer);
}

}  // namespace framework
