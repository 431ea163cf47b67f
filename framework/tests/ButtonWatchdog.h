// Ends a tracking loop that hangs on a scripted input state: after ten
// seconds (or the given time) the scripted left button is released, through
// the script on the test's own thread, and the test fails.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "ScriptedInput.h"

namespace frameworktest {

class ButtonWatchdog {
public:
    explicit ButtonWatchdog(ScriptedInputState& input, DWORD seconds = 10) : milliseconds_(seconds * 1000) {
        done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        watcher_ = CreateThread(nullptr, 0, watch, this, 0, nullptr);
        auto script = input.script;
        input.script = [this, script](ScriptedInputState& s, int reading) {
            if (script) script(s, reading);
            if (fired_.load()) s.releaseKey(VK_LBUTTON);
        };
    }
    ~ButtonWatchdog() {
        SetEvent(done_);
        WaitForSingleObject(watcher_, INFINITE);
        CloseHandle(watcher_);
        CloseHandle(done_);
        EXPECT_FALSE(fired_.load()) << "the watchdog released the button of a loop that hung";
    }
    ButtonWatchdog(const ButtonWatchdog&) = delete;
    ButtonWatchdog& operator=(const ButtonWatchdog&) = delete;

private:
    static DWORD WINAPI watch(void* self) {
        auto* w = static_cast<ButtonWatchdog*>(self);
        if (WaitForSingleObject(w->done_, w->milliseconds_) == WAIT_TIMEOUT) w->fired_ = true;
        return 0;
    }
    DWORD milliseconds_;
    HANDLE done_ = nullptr;
    HANDLE watcher_ = nullptr;
    std::atomic<bool> fired_{false};
};

}  // namespace frameworktest
