// The lock around calls into the development library, which takes no lock
// of its own.  The workers hold it around their library calls (never while
// they wait for anything); the user-interface thread never blocks on it: it
// tries it, and where a call cannot be left to a worker it waits for the
// holder's release while it runs the workers' calls, then tries again.
//
// Nothing that waits for a person happens under the lock: a message box
// raised while a thread holds it waits (LockHolds) until that thread has let
// go of it and of the development worker's mutex.
//
// Process-wide and recursive (one thread may take it again); any thread.
#pragma once

#include <windows.h>

namespace converter {

class LibraryCallLock {
public:
    static void lock();
    // True when taken (the caller unlocks), false when another thread holds it.
    static bool tryLock();
    // Releases one hold; the last one of the thread signals releasedEvent
    // and runs what waited for the thread's locks (LockHolds).
    static void unlock();
    // Whether the calling thread holds the lock.
    static bool heldHere();
    // Auto-reset, signalled each time a thread lets go of its last hold
    // (null when it cannot be made).  A waiter tries the lock again when it
    // wakes: another thread may have taken it meanwhile, and a signal may be
    // left over from a release nobody waited for.
    static HANDLE releasedEvent();

    // Holds the lock for a scope.
    class Held {
    public:
        Held() { lock(); }
        ~Held() { unlock(); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
    };
    // Holds the lock for a scope when it was free.
    class Tried {
    public:
        Tried() : taken_(tryLock()) {}
        ~Tried() {
            if (taken_) unlock();
        }
        Tried(const Tried&) = delete;
        Tried& operator=(const Tried&) = delete;
        bool taken() const { return taken_; }

    private:
        bool taken_;
    };
};

}  // namespace converter
