// Alerts: string-table messages shown in message boxes, and alert dialogs.
//
// A message reads digit(s), percent sign, title, percent sign, text, for
// example "0%Error%Folder not found.".  The leading number picks the icon
// (0 or no digit: error; 1: information; 2: warning; 3 or more: none); the
// text may hold wvsprintfA conversions that the arguments fill.  Alerts may
// be raised on any thread; the text is made there, and the box is shown
// where the program's alert road takes it (setAlertRoad).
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

// One alert's box as the alert made it: the text with its arguments filled
// in, the title and the message-box style (buttons and icon).
struct AlertBox {
    char title[128];
    char text[1024];
    UINT style;
};
// Shows `box` on the calling thread (owned by the program's first visible
// window, the arrow cursor meanwhile) and answers the box's answer.
int showAlertBox(const AlertBox& box);
// Where alert boxes are shown.  A program whose windows belong to one
// thread registers a road that takes the boxes raised on other threads
// there; the road shows the box through `showAlertBox` and answers its
// answer.  Without a road every box is shown on the thread that raised it.
// Answers the road it replaces (null: none).
using AlertRoad = int (*)(const AlertBox& box);
AlertRoad setAlertRoad(AlertRoad road);

// The modal mode of an alert dialog: `begin` when it opens (every other
// window of the program disabled), `end` before it ends.  The screen desktop
// installs its own; without them the dialog box alone is modal.
struct AlertModalHooks {
    void (*begin)(HWND dialog) = nullptr;
    void (*end)(HWND dialog) = nullptr;
};
AlertModalHooks setAlertModalHooks(AlertModalHooks hooks);

}  // namespace framework
