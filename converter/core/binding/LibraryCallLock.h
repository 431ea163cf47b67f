// The lock around calls into the development library, which takes no lock
// of its own.  The workers hold it around their library calls (never while
// they wait for anything); the user-interface thread only tries it, so it
// never blocks on a development: it calls the library only when the lock is
// free, and otherwise leaves the call to a worker.
//
// Nothing that waits for a person happens under the lock: a message box
// raised while a thread holds it waits, through `afterRelease`, until that
// thread has let go of it.
//
// Process-wide and recursive (one thread may take it again); any thread.
#pragma once

#include <functional>

namespace converter {

class LibraryCallLock {
public:
    static void lock();
    // True when taken (the caller unlocks), false when another thread holds it.
    static bool tryLock();
    // Releases one hold; the last one of the thread runs what waited for it
    // (afterRelease), in the order it was handed in.
    static void unlock();
    // Whether the calling thread holds the lock.
    static bool heldHere();
    // Runs `work` on the calling thread once it holds the lock no more: at
    // once when it holds none, else when its last hold ends.  What `work`
    // throws ends only `work`.
    static void afterRelease(std::function<void()> work);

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
