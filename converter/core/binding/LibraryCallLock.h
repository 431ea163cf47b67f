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
// The user-interface thread may claim it (Claim) while it waits for a
// release, so that the next release is its turn.
#pragma once

#include <windows.h>

namespace converter {

class LibraryCallLock {
public:
    static void lock();
    // True when taken (the caller unlocks), false when another thread holds
    // it or another thread's claim bars this one.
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

    // Puts the calling thread first in line for the lock for a scope: a
    // thread that holds neither this lock nor the development worker's mutex
    // and asks for the lock meanwhile (or tries it) waits until the claim
    // ends, so a worker that takes the lock again as soon as it lets go
    // cannot keep the claimant waiting.  A thread that holds either lock
    // passes: the claimant may be waiting for it.  One claim at a time.
    // An exit ends the claim in force (endClaim): it waits for the workers,
    // and a worker kept waiting by the claim would never end.
    class Claim {
    public:
        Claim();
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        // Lets the thread `threadId` (0: none) take the lock despite the
        // claim, while the claimant waits for that thread's work.
        void letPass(DWORD threadId);
    };

    // Ends the claim in force, if any: the threads it keeps waiting go on.
    // The claimant's later letPass changes nothing.  Any thread.
    static void endClaim();
    // How many threads wait for a claim to let them ask for the lock.
    static int waitingOnClaim();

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
