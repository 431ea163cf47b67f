// Alerts: string-table messages shown in message boxes, and alert dialogs.
//
// A message reads digit(s), percent sign, title, percent sign, text, for
// example "0%Error%Folder not found.".  The leading number picks the icon
// (0 or no digit: error; 1: information; 2: warning; 3 or more: none); the
// text may hold wvsprintfA conversions that the arguments fill.  Alerts are
// also shown from worker threads.
#pragma once

#include <windows.h>

#include <cstdarg>

namespace framework {

// Shows `text`; with `cancel` non-zero the box has a Cancel button, and any
// answer but OK throws the int 1.  Answers `cancel`.
int alert(const char* text, int cancel, ...);
int alertV(const char* text, int cancel, va_list arguments);
// `alert` of application string `id` (at most 255 characters; a missing
// string shows an empty error box).
int alertById(int id, int cancel, ...);
// A modal dialog of the named template whose first STATIC text is a format
// filled with the arguments.  Answers the id of the control that ended it
// (0 for the close box); throws -1 when the dialog cannot be made.
int alertDialog(const char* name, ...);
INT_PTR CALLBACK alertDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The first visible top-level window of this process, or null.
HWND findProcessWindow();
void beep();

// The call that shows message boxes (MessageBoxA unless replaced, for
// instance by a test); answers the previous call.
using MessageBoxCall = int (*)(HWND owner, const char* text, const char* title, UINT style);
MessageBoxCall setMessageBoxCall(MessageBoxCall call);

// The modal mode of an alert dialog: `begin` when it opens (every other
// window of the program disabled), `end` before it ends.  The screen desktop
// installs its own; without them the dialog box alone is modal.
struct AlertModalHooks {
    void (*begin)(HWND dialog) = nullptr;
    void (*end)(HWND dialog) = nullptr;
};
AlertModalHooks setAlertModalHooks(AlertModalHooks hooks);

}  // namespace framework
