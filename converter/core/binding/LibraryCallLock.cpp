#include "LibraryCallLock.h"

#include <condition_variable>
#include <mutex>

#include "LockHolds.h"

namespace converter {

namespace {

// Made on first use and kept until the process ends (the static objects'
// destructors may still call the library).
CRITICAL_SECTION& section() {
    static CRITICAL_SECTION* made = [] {
        static CRITICAL_SECTION storage;
        InitializeCriticalSection(&storage);
        return &storage;
    }();
    return *made;
}

// The calling thread's holds of this lock.
thread_local unsigned t_holds = 0;

// The claim on the next turn: who made it and who may pass it.
struct Turn {
    std::mutex guard;
    std::condition_variable changed;
    DWORD claimant = 0;
    DWORD passing = 0;
    int waiting = 0;  // threads waiting in turnFor

    bool mayGo(DWORD thread) const { return claimant == 0 || claimant == thread || passing == thread; }
};

// Kept until the process ends, as the lock itself.
Turn& turn() {
    static Turn* made = new Turn;
    return *made;
}

// Whether another thread's claim lets the calling thread take the lock;
// with `wait`, waits until it does.
bool turnFor(bool wait) {
    if (LockHolds::anyHere()) return true;
    Turn& t = turn();
    const DWORD thread = GetCurrentThreadId();
    std::unique_lock<std::mutex> hold(t.guard);
    if (wait && !t.mayGo(thread)) {
        ++t.waiting;
        t.changed.wait(hold, [&] { return t.mayGo(thread); });
        --t.waiting;
    }
    return t.mayGo(thread);
}

}  // namespace

LibraryCallLock::Claim::Claim() {
    Turn& t = turn();
    std::lock_guard<std::mutex> hold(t.guard);
    t.claimant = GetCurrentThreadId();
    t.passing = 0;
}

LibraryCallLock::Claim::~Claim() {
    Turn& t = turn();
    {
        std::lock_guard<std::mutex> hold(t.guard);
        t.claimant = 0;
        t.passing = 0;
    }
    t.changed.notify_all();
}

void LibraryCallLock::Claim::letPass(DWORD threadId) {
    Turn& t = turn();
    {
        std::lock_guard<std::mutex> hold(t.guard);
        if (t.claimant == 0) return;  // ended meanwhile
        t.passing = threadId;
    }
    t.changed.notify_all();
}

void LibraryCallLock::endClaim() {
    Turn& t = turn();
    {
        std::lock_guard<std::mutex> hold(t.guard);
        t.claimant = 0;
        t.passing = 0;
    }
    t.changed.notify_all();
}

int LibraryCallLock::waitingOnClaim() {
    Turn& t = turn();
    std::lock_guard<std::mutex> hold(t.guard);
    return t.waiting;
}

HANDLE LibraryCallLock::releasedEvent() {
    static const HANDLE released = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return released;
}

void LibraryCallLock::lock() {
    turnFor(true);
    EnterCriticalSection(&section());
    ++t_holds;
    LockHolds::taken();
}

bool LibraryCallLock::tryLock() {
    if (!turnFor(false) || !TryEnterCriticalSection(&section())) return false;
    ++t_holds;
    LockHolds::taken();
    return true;
}

void LibraryCallLock::unlock() {
    const bool last = --t_holds == 0;
    LeaveCriticalSection(&section());
    // Signalled after the section is left: a waiter woken by it finds the
    // lock free unless another thread has taken it since, whose own release
    // signals again.
    if (last)
        if (HANDLE released = releasedEvent()) SetEvent(released);
    LockHolds::released();
}

bool LibraryCallLock::heldHere() { return t_holds > 0; }

}  // namespace converter
