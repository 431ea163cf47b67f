// Helpers for tests that run a dialog: a step run on the user-interface
// thread from inside the dialog's own modal loop once the dialog is shown,
// and a watchdog that closes a dialog still up after a time limit and fails
// the test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>

namespace frameworktest {

struct DialogSearch {
    HWND except;
    HWND found;
};

inline BOOL CALLBACK takeShownDialog(HWND window, LPARAM given) {
    auto* search = reinterpret_cast<DialogSearch*>(given);
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    if (window == search->except || lstrcmpA(name, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// The first visible dialog window (class "#32770") of `thread` other than
// `except`, or null.
inline HWND shownDialogOf(DWORD thread, HWND except = nullptr) {
    DialogSearch search{except, nullptr};
    EnumThreadWindows(thread, takeShownDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Runs `step` once on this thread, from whatever message loop runs next (a
// dialog's own modal loop included), as soon as this thread shows a dialog
// other than `except`.
class WhenDialogShown {
public:
    // `ready`, when given, is asked of the shown dialog at every tick; the
    // step waits until it answers true.
    explicit WhenDialogShown(std::function<void(HWND)> step, HWND except = nullptr,
                             std::function<bool(HWND)> ready = nullptr)
        : step_(std::move(step)), ready_(std::move(ready)), except_(except) {
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 10, tick);
    }
    ~WhenDialogShown() {
        if (timer_) KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    WhenDialogShown(const WhenDialogShown&) = delete;
    WhenDialogShown& operator=(const WhenDialogShown&) = delete;

    bool ran() const { return ran_; }

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        WhenDialogShown* self = current_;
        if (!self || self->ran_) return;
        HWND dialog = shownDialogOf(GetCurrentThreadId(), self->except_);
        if (!dialog || (self->ready_ && !self->ready_(dialog))) return;
        self->ran_ = true;
        KillTimer(nullptr, self->timer_);
        self->timer_ = 0;
        self->step_(dialog);
    }

    static inline WhenDialogShown* current_ = nullptr;
    std::function<void(HWND)> step_;
    std::function<bool(HWND)> ready_;
    HWND except_;
    UINT_PTR timer_ = 0;
    bool ran_ = false;
};

// Closes (WM_CLOSE) the dialogs this thread still shows after `seconds` and
// fails the test, so a dialog that never ends fails instead of blocking.
// The limit only has to tell a hang from a slow host: the shell's folder
// browser, for one, fills its tree in well over ten seconds under load.
class DialogWatchdog {
public:
    explicit DialogWatchdog(DWORD seconds = 60) : thread_(GetCurrentThreadId()), milliseconds_(seconds * 1000) {
        done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        watcher_ = CreateThread(nullptr, 0, watch, this, 0, nullptr);
    }
    ~DialogWatchdog() {
        SetEvent(done_);
        WaitForSingleObject(watcher_, INFINITE);
        CloseHandle(watcher_);
        CloseHandle(done_);
        EXPECT_FALSE(fired_.load()) << "the watchdog closed a dialog that did not end";
    }
    DialogWatchdog(const DialogWatchdog&) = delete;
    DialogWatchdog& operator=(const DialogWatchdog&) = delete;

private:
    static DWORD WINAPI watch(void* self) {
        auto* w = static_cast<DialogWatchdog*>(self);
        if (WaitForSingleObject(w->done_, w->milliseconds_) != WAIT_TIMEOUT) return 0;
        w->fired_ = true;
        // Closes every dialog, one each time, until the test lets go.
        do {
            if (HWND dialog = shownDialogOf(w->thread_)) PostMessageA(dialog, WM_CLOSE, 0, 0);
        } while (WaitForSingleObject(w->done_, 200) == WAIT_TIMEOUT);
        return 0;
    }
    DWORD thread_;
    DWORD milliseconds_;
    HANDLE done_ = nullptr;
    HANDLE watcher_ = nullptr;
    std::atomic<bool> fired_{false};
};

}  // namespace frameworktest
