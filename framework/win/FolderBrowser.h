// The shell's folder browser, owned by a framework window or dialog.
// User-interface thread; the browser runs its own modal loop, during which
// the program's other windows are disabled.
#pragma once

namespace framework {

class File;
class Object;

// Lets the user choose a folder, starting at `start`'s folder (a folder's
// own path; the shell's default place without one), owned by the native
// window of `owner` (a window answering "WinWindow::access" or a dialog
// answering "WinDialog::access"; else the active frame window).  Answers the
// chosen folder as a new file object (count 0), or null when cancelled.
// Throws kCleanedUp, which nobody reports, when the chosen folder cannot be
// a file object.
File* browseForFolder(File* start, Object* owner);

}  // namespace framework
