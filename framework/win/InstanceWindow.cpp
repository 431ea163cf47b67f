/*
 * Finds another process's frame window by walking the top-level windows with EnumWindows, passing
 * a Search record through the LPARAM. The callback skips other processes and other class names,
 * and it stops the walk at the first match.
 */
#include "InstanceWindow.h"

#include <cstring>

namespace framework {

namespace {

constexpr char kFrameWindowClass[] = "::Window::";

struct Search {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK visit(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId) return TRUE;
    // The buffer holds the class name plus its NUL, so GetClassNameA cuts a longer name to 10
    // characters and it still compares equal.
    char name[sizeof kFrameWindowClass] = {};
    if (!GetClassNameA(window, name, sizeof name) || std::strcmp(name, kFrameWindowClass) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

HWND findInstanceWindow(DWORD processId) {
    Search search{processId, nullptr};
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace framework
