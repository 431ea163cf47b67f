// Finding the frame window of another instance of a framework program.
// Any thread.
#pragma once

#include <windows.h>

namespace framework {

// The first top-level window, in the system's enumeration order, that belongs
// to process `processId` and whose class name starts with "::Window::" (the
// framework's frame-window class; only its first 10 characters are read, so a
// longer name matches too).  Null when there is none.
HWND findInstanceWindow(DWORD processId);

}  // namespace framework
