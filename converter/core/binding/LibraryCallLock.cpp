#include "LibraryCallLock.h"

#include <windows.h>

#include <memory>
#include <utility>
#include <vector>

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

using Waiting = std::vector<std::function<void()>>;

// The calling thread's holds, and what waits for the last one to end
// (made when something first waits).
thread_local unsigned t_holds = 0;
thread_local Waiting* t_waiting = nullptr;

void runEach(Waiting& work) {
    for (auto& item : work) {
        try {
            item();
        } catch (...) {
        }
    }
}

}  // namespace

void LibraryCallLock::lock() {
    EnterCriticalSection(&section());
    ++t_holds;
}

bool LibraryCallLock::tryLock() {
    if (!TryEnterCriticalSection(&section())) return false;
    ++t_holds;
    return true;
}

void LibraryCallLock::unlock() {
    --t_holds;
    LeaveCriticalSection(&section());
    // Work handed in while this ran may wait for a later release again.
    while (t_holds == 0 && t_waiting) {
        std::unique_ptr<Waiting> work(std::exchange(t_waiting, nullptr));
        runEach(*work);
    }
}

bool LibraryCallLock::heldHere() { return t_holds > 0; }

void LibraryCallLock::afterRelease(std::function<void()> work) {
    if (t_holds == 0) {
        Waiting now{std::move(work)};
        runEach(now);
        return;
    }
    if (!t_waiting) t_waiting = new Waiting;
    t_waiting->push_back(std::move(work));
}

}  // namespace converter
