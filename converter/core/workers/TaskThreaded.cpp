/*
 * Runs one routine on a thread owned by the task. startThread makes a manual-reset start event,
 * creates the thread through the replaceable creation call and blocks until threadEntry signals
 * that event, so the routine is under way when it returns. The thread runs the framework's start,
 * callback and end hooks around the routine and ends when the routine returns. stop waits for that
 * end, unless it is called on the thread itself, then closes the handle; the destructor calls
 * stop.
 */
#include "TaskThreaded.h"

#include "CallbackHooks.h"
#include "UiThreadCalls.h"

namespace converter {

namespace {

constexpr char kSelfText[] = "TaskThreaded::self";
constexpr char kEntityText[] = "TaskThreaded::entity";

HANDLE createThread(LPTHREAD_START_ROUTINE entry, void* argument, DWORD* id) {
    return CreateThread(nullptr, 0, entry, argument, 0, id);
}

// Atomic so a replacement call installed from any thread is seen by the next startThread.
std::atomic<TaskThreaded::CreateThreadCall> g_createThread{createThread};

}  // namespace

const framework::Key TaskThreaded::self(kSelfText);
const framework::Key TaskThreaded::entity(kEntityText);

TaskThreaded::CreateThreadCall TaskThreaded::setCreateThreadCall(CreateThreadCall call) {
    // A null call puts CreateThread back; the answer is the call that was installed before.
    return g_createThread.exchange(call ? call : createThread);
}

TaskThreaded::TaskThreaded() : framework::Task(0) {}

TaskThreaded::~TaskThreaded() { TaskThreaded::stop(); }

void* TaskThreaded::lookup(const framework::Key& key) {
    if (key == framework::Task::entity || key == self) return this;
    return framework::Task::lookup(key);
}

int TaskThreaded::startThread() {
    if (!routine_) return 0;
    // Manual-reset and initially unsignalled: the wait below returns only once threadEntry has set
    // it.
    startEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!startEvent_) return 0;
    DWORD id = 0;
    HANDLE thread = g_createThread.load()(threadEntry, this, &id);
    if (!thread) {
        // No thread will signal: give up without waiting.
        CloseHandle(startEvent_);
        startEvent_ = nullptr;
        return 0;
    }
    threadId_ = id;
    thread_.store(thread);
    WaitForSingleObject(startEvent_, INFINITE);
    // The answer is CloseHandle's result, so a successful start answers non-zero.
    const int closed = CloseHandle(startEvent_);
    startEvent_ = nullptr;
    return closed;
}

DWORD WINAPI TaskThreaded::threadEntry(void* argument) {
    auto* task = static_cast<TaskThreaded*>(argument);
    framework::threadStartHook();
    framework::callbackEntryHook();
    // The thread's boundary: whatever the routine throws ends it quietly.
    try {
        // Set before the routine runs: startThread returns while the routine goes on, and a
        // routine that never returns still lets it return.
        SetEvent(task->startEvent_);
        if (task->routine_) task->routine_(task);
    } catch (...) {
    }
    framework::threadEndHook();
    return 1;
}

int TaskThreaded::stop() {
    int closed = 0;
    if (HANDLE thread = thread_.load()) {
        // The thread's own stop cannot wait for itself.
        if (GetCurrentThreadId() != threadId_) UiThreadCalls::wait(thread, INFINITE);
        // Cleared after the wait, so isRunning and onOwnThread see no thread once it has ended.
        thread_.store(nullptr);
        closed = CloseHandle(thread);
    }
    if (startEvent_) {
        closed = CloseHandle(startEvent_);
        startEvent_ = nullptr;
    }
    return closed;
}

bool TaskThreaded::isRunning(DWORD milliseconds) const {
    HANDLE thread = thread_.load();
    return thread && WaitForSingleObject(thread, milliseconds) == WAIT_TIMEOUT;
}

}  // namespace converter
