/*
 * Wraps kernel event handles and starts CRT worker threads; each create or open first closes any
 * handle the event held.
 */
#include "WinSync.h"

#include <process.h>

namespace winui {

bool WinEvent::create(bool manualReset, bool signalled, const char* name) {
    close();
    handle_ = CreateEventA(nullptr, manualReset ? TRUE : FALSE, signalled ? TRUE : FALSE, name);
    return handle_ != nullptr;
}

bool WinEvent::open(const std::string& name) {
    close();
    // The opened handle is inheritable by child processes.
    handle_ = OpenEventA(EVENT_ALL_ACCESS, TRUE, name.c_str());
    return handle_ != nullptr;
}

void WinEvent::close() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
}

bool WinEvent::wait(DWORD milliseconds) const {
    return handle_ && WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0;
}

HANDLE startWorkerThread(unsigned (__stdcall* entry)(void*), void* parameter) {
    // _beginthreadex answers 0 on failure, which becomes a null handle.
    const uintptr_t thread = _beginthreadex(nullptr, 0, entry, parameter, 0, nullptr);
    return reinterpret_cast<HANDLE>(thread);
}

}  // namespace winui
