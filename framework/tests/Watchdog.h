// Ends a blocking test: after `seconds` it posts WM_QUIT to the thread that
// made it and marks the test failed, so a hang fails instead of blocking.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

namespace frameworktest {

class Watchdog {
public:
    explicit Watchdog(DWORD seconds = 10) : thread_(GetCurrentThreadId()), milliseconds_(seconds * 1000) {
        done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        watcher_ = CreateThread(nullptr, 0, watch, this, 0, nullptr);
    }
    ~Watchdog() {
        SetEvent(done_);
        WaitForSingleObject(watcher_, INFINITE);
        CloseHandle(watcher_);
        CloseHandle(done_);
        EXPECT_FALSE(fired_.load()) << "the watchdog ended a test that hung";
        // Leave no quit message of ours behind for the next test.
        MSG msg;
        if (fired_.load()) PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static DWORD WINAPI watch(void* self) {
        auto* w = static_cast<Watchdog*>(self);
        if (WaitForSingleObject(w->done_, w->milliseconds_) == WAIT_TIMEOUT) {
            w->fired_ = true;
            PostThreadMessageA(w->thread_, WM_QUIT, 99, 0);
        }
        return 0;
    }
    DWORD thread_;
    DWORD milliseconds_;
    HANDLE done_ = nullptr;
    HANDLE watcher_ = nullptr;
    std::atomic<bool> fired_{false};
};

// Removes every queued message of this thread.
inline void drainQueue() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

}  // namespace frameworktest
