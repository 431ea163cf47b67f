// Kernel events and worker threads of the dialog layer.  A WinEvent owns its
// handle and may be waited on and set from any thread.
#pragma once

#include <windows.h>

#include <string>

namespace winui {

class WinEvent {
public:
    WinEvent() = default;
    ~WinEvent() { close(); }
    WinEvent(const WinEvent&) = delete;
    WinEvent& operator=(const WinEvent&) = delete;

    // An unnamed or named event; a named one may already exist.
    bool create(bool manualReset, bool signalled, const char* name = nullptr);
    bool open(const std::string& name);
    void close();
    bool valid() const { return handle_ != nullptr; }
    HANDLE handle() const { return handle_; }

    void set() { if (handle_) SetEvent(handle_); }
    void reset() { if (handle_) ResetEvent(handle_); }
    bool signalled() const { return wait(0); }
    // True when the event became signalled within `milliseconds`.
    bool wait(DWORD milliseconds) const;

private:
    HANDLE handle_ = nullptr;
};

// Starts `entry(parameter)` on a new thread at normal priority with the
// default stack; answers the thread's handle (the caller closes it) or null.
HANDLE startWorkerThread(unsigned (__stdcall* entry)(void*), void* parameter);

}  // namespace winui
