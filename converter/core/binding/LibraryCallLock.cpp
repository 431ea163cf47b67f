#include "LibraryCallLock.h"

#include <windows.h>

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

}  // namespace

void LibraryCallLock::lock() { EnterCriticalSection(&section()); }

bool LibraryCallLock::tryLock() { return TryEnterCriticalSection(&section()) != 0; }

void LibraryCallLock::unlock() { LeaveCriticalSection(&section()); }

}  // namespace converter
