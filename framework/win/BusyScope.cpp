/*
 * Runs a long user-interface operation under a chosen process priority class and, for the high
 * scope, a mouse capture. It also offers message pumps that hold back input meanwhile. The
 * constructor saves the current class and may take the capture; the destructor drops queued mouse
 * and key messages, restores the saved class and releases only a capture it took itself.
 * movePriority steps the process class along a fixed table.
 */
#include "BusyScope.h"

#include <windows.h>

#include <new>

#include "Desktop.h"
#include "Event.h"
#include "Failure.h"
#include "Task.h"
#include "WinEvent.h"
#include "WinLoader.h"
#include "WinWindow.h"
#include "Window.h"

namespace framework {

namespace {

// Removes and discards every queued message in [first, last] for any window of the thread.
void drain(UINT first, UINT last) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, first, last, PM_REMOVE | PM_NOYIELD)) {
    }
}

}  // namespace

BusyScope::BusyScope(unsigned long priorityClass, bool capture) {
    if (WinLoader::platform() != 0) {
        // The saved class stays 0 when WinLoader::platform() is 0, and the destructor then leaves
        // the class alone.
        savedPriority_ = GetPriorityClass(GetCurrentProcess());
        SetPriorityClass(GetCurrentProcess(), priorityClass);
    }
    // The high scope's capture is for the desktop's active window; without a
    // desktop or an active frame window nothing is captured.  A capture that
    // is already held belongs to whoever took it: the scope neither takes it
    // over nor releases it when it ends.
    if (capture && !GetCapture()) {
        auto* window = lookupAs<Window>(Desktop::made(), Desktop::activeWindow);
        if (auto* frame = lookupAs<WinWindow>(window, WinWindow::access)) {
            SetCapture(frame->handle());
            captured_ = 1;
        }
    }
}

BusyScope* BusyScope::createNormal() { return throwIfNull(new (std::nothrow) BusyScope(NORMAL_PRIORITY_CLASS, false)); }

BusyScope* BusyScope::createHigh() { return throwIfNull(new (std::nothrow) BusyScope(HIGH_PRIORITY_CLASS, true)); }

BusyScope* BusyScope::createIdle() { return throwIfNull(new (std::nothrow) BusyScope(IDLE_PRIORITY_CLASS, false)); }

BusyScope::~BusyScope() {
    // Mouse messages 0x200 to 0x209 and key messages WM_KEYFIRST to 0x108 queued during the scope
    // are discarded, so input given while busy does not reach windows afterwards.
    drain(0x200, 0x209);
    drain(WM_KEYFIRST, 0x108);
    if (WinLoader::platform() != 0 && savedPriority_) SetPriorityClass(GetCurrentProcess(), savedPriority_);
    if (captured_) ReleaseCapture();
}

int BusyScope::pump() { return Event::Dispatcher::current()->pump(); }

int BusyScope::pumpWithoutInput() {
    auto* dispatcher = static_cast<WinEvent*>(Event::Dispatcher::current());
    WinEvent::Message message;
    while (PeekMessageA(&message.msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
        const UINT m = message.msg.message;
        // A WM_QUIT is handed to the task scheduler with its exit code, and pumping stops there.
        if (m == WM_QUIT) {
            Task::Scheduler::current()->quit(static_cast<int>(message.msg.wParam));
            return 0;
        }
        // Skipped messages have already been removed by PeekMessageA, so they are lost rather than
        // left queued.
        if ((m >= 0x200 && m <= 0x209) || (m >= WM_KEYFIRST && m <= 0x108) || m == WM_TIMER) continue;
        dispatcher->dispatch(message);
    }
    return 0;
}

int BusyScope::pumpWatchingEscape() {
    auto* dispatcher = static_cast<WinEvent*>(Event::Dispatcher::current());
    WinEvent::Message message;
    int escape = 0;
    while (PeekMessageA(&message.msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
        const UINT m = message.msg.message;
        if (m == WM_QUIT) {
            Task::Scheduler::current()->quit(static_cast<int>(message.msg.wParam));
            return escape;
        }
        // Alt-key messages are dropped; an Esc key-down is noted and still dispatched.
        if (m == WM_SYSKEYDOWN || m == WM_SYSKEYUP) continue;
        if (m == WM_KEYDOWN && message.msg.wParam == VK_ESCAPE) escape = 1;
        dispatcher->dispatch(message);
    }
    return escape;
}

namespace {

// The classes in the order raise walks them.  Raising stops at high: a
// realtime process can starve the system's own threads.
const DWORD kClasses[] = {IDLE_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS, HIGH_PRIORITY_CLASS, REALTIME_PRIORITY_CLASS};
constexpr int kHighest = 2;

// Finds the current class in kClasses and moves step places. It keeps the class when the move
// would go below idle or above high, or when the current class is not in the table. Normal +1
// gives high, high +1 stays high, and realtime -1 gives high.
int movePriority(int step) {
    if (WinLoader::platform() == 0) return 0;
    const DWORD now = GetPriorityClass(GetCurrentProcess());
    DWORD next = now;
    for (int i = 0; i < 4; ++i) {
        if (kClasses[i] != now) continue;
        const int j = i + step;
        if (j >= 0 && j <= kHighest) next = kClasses[j];
    }
    return SetPriorityClass(GetCurrentProcess(), next);
}

}  // namespace

int BusyScope::raisePriority() { return movePriority(1); }

int BusyScope::lowerPriority() { return movePriority(-1); }

}  // namespace framework
