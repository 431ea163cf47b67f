#include "LibraryCallLock.h"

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

}  // namespace

HANDLE LibraryCallLock::releasedEvent() {
    static const HANDLE released = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return released;
}

void LibraryCallLock::lock() {
    EnterCriticalSection(&section());
    ++t_holds;
    LockHolds::taken();
}

bool LibraryCallLock::tryLock() {
    if (!TryEnterCriticalSection(&section())) return false;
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
