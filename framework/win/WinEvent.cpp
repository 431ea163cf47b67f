/*
 * Drives the thread's Windows message queue. wait blocks until a message arrives and then drains
 * the queue, pump only drains it, and checkEscape drains it while discarding input and timer
 * messages so that only Esc can answer 1. Each message that is kept goes through dispatch, where
 * the pre-translate hooks may consume it.
 */
#include "WinEvent.h"

#include <new>

#include "Failure.h"
#include "Task.h"

namespace framework {

namespace {
constexpr char kWinEventSelf[] = "WinEvent::self";

// Inclusive ranges of message numbers; checkEscape drops anything that falls in them.
bool isKey(UINT m) { return m >= WM_KEYFIRST && m <= 0x108; }
bool isClientMouse(UINT m) { return m >= 0x200 && m <= 0x209; }
bool isNonClientMouse(UINT m) { return m >= 0xA0 && m <= 0xA9; }
}  // namespace

const Key WinEvent::self(kWinEventSelf);

// The first call installs a WinEvent dispatcher; later calls return the installed one.
Event::Dispatcher* Event::Dispatcher::current() {
    if (!installed) install(WinEvent::createDispatcher());
    return installed;
}

// A zeroed MSG that reads as WM_QUIT until a peek fills it.
WinEvent::Message::Message() : msg{} { msg.message = WM_QUIT; }

void* WinEvent::Message::lookup(const Key& key) { return key == self ? this : nullptr; }

WinEvent* WinEvent::createDispatcher() { return throwIfNull(new (std::nothrow) WinEvent); }

void WinEvent::dispatch(Message& message) {
    // A message that a hook takes is neither translated nor dispatched.
    if (preTranslate(message)) return;
    TranslateMessage(&message.msg);
    DispatchMessageA(&message.msg);
}

int WinEvent::wait() {
    WaitMessage();
    return pump();
}

int WinEvent::pump() {
    Message message;
    while (PeekMessageA(&message.msg, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT hands its wParam to the scheduler as the exit code and stops the drain, leaving
        // later messages queued.
        if (message.msg.message == WM_QUIT) {
            Task::Scheduler::current()->quit(static_cast<int>(message.msg.wParam));
            return 0;
        }
        dispatch(message);
    }
    return 0;
}

int WinEvent::checkEscape() {
    Message message;
    while (PeekMessageA(&message.msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
        const UINT m = message.msg.message;
        if (m == WM_QUIT) {
            Task::Scheduler::current()->quit(static_cast<int>(message.msg.wParam));
            return 0;
        }
        // The Esc key-down is taken off the queue, so nothing else sees it. Other key, mouse and
        // timer messages are dropped rather than put back; everything else is dispatched.
        if (m == WM_KEYDOWN && message.msg.wParam == VK_ESCAPE) return 1;
        if (isKey(m) || isNonClientMouse(m) || isClientMouse(m) || m == WM_TIMER) continue;
        dispatch(message);
    }
    return 0;
}

}  // namespace framework
