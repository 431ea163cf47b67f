// The lock around calls into the development library, which takes no lock
// of its own.  The workers hold it around their library calls (never while
// they wait for anything); the user-interface thread only tries it, so it
// never blocks on a development: it calls the library only when the lock is
// free, and otherwise leaves the call to a worker.
//
// Process-wide and recursive (one thread may take it again); any thread.
#pragma once

namespace converter {

class LibraryCallLock {
public:
    static void lock();
    // True when taken (the caller unlocks), false when another thread holds it.
    static bool tryLock();
    static void unlock();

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
