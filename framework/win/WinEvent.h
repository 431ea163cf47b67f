// The Windows event dispatcher and its message record.  The pumps remove
// messages for every window of the thread until the queue is empty; a
// dispatched message is offered to the hooks first, then translated and
// dispatched.  WM_QUIT ends a pump and hands its code to the scheduler.
#pragma once

#include <windows.h>

#include "Event.h"
#include "Key.h"
#include "Object.h"

namespace framework {

class WinEvent : public Event::Dispatcher {
public:
    // What hooks receive: answers WinEvent::self with itself.
    class Message : public RefObject {
    public:
        Message();
        void* lookup(const Key& key) override;
        MSG msg;
    };

    static const Key self;

    // A new dispatcher; kNoMemory when memory runs out.
    static WinEvent* createDispatcher();

    int wait() override;
    int pump() override;
    // Holds back keys, clicks (client and non-client) and timers; 1 as soon
    // as Esc is pressed (that key is taken).
    int checkEscape() override;

    // Hooks, then TranslateMessage and DispatchMessageA.
    void dispatch(Message& message);
};

}  // namespace framework
