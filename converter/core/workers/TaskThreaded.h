// A framework task that owns one thread, which runs one routine from start to
// end: the base of the converter's two workers.
//
// Life cycle: made without a thread; `setRoutine`, then `startThread` (or the
// task's step) starts it and returns once the thread runs; the routine's
// return ends the thread (`isRunning` false, the handle still held); `stop`
// waits for the end and closes the handle.  `stop` never ends a thread by
// force: a worker's own stop first tells its routine to finish (its events),
// and every wait of the routine also waits for that.  The destructor stops.
//
// Threads: `startThread` and `stop` on the thread that owns the task (the
// user-interface thread in the program); `isRunning` and `lock` anywhere.
#pragma once

#include <windows.h>

#include <atomic>

#include "Key.h"
#include "Task.h"

namespace converter {

class TaskThreaded : public framework::Task {
public:
    static const framework::Key self;    // "TaskThreaded::self"
    static const framework::Key entity;  // "TaskThreaded::entity"

    using Routine = int (*)(TaskThreaded* task);
    // How threads are made (CreateThread unless replaced, for instance by a
    // test); answers the previous call.
    using CreateThreadCall = HANDLE (*)(LPTHREAD_START_ROUTINE entry, void* argument, DWORD* id);
    static CreateThreadCall setCreateThreadCall(CreateThreadCall call);

    TaskThreaded();
    ~TaskThreaded() override;
    TaskThreaded(const TaskThreaded&) = delete;
    TaskThreaded& operator=(const TaskThreaded&) = delete;

    // Task::entity and TaskThreaded::self answer this task.
    void* lookup(const framework::Key& key) override;
    void step() override { startThread(); }
    bool isDone() override { return true; }

    // Kept for the next start.
    void setRoutine(Routine routine) { routine_ = routine; }
    // Starts the thread and returns once it has signalled that it runs: the
    // result of closing the start event (non-zero), or 0 when nothing was
    // started (no routine, no start event, the thread could not be made).
    int startThread();
    // Waits until the thread has ended (on the user-interface thread running
    // the queued user-interface calls meanwhile), then closes its handle:
    // the result of the last close, 0 when nothing was open.
    virtual int stop();
    // A thread exists and has not ended within `milliseconds`.
    bool isRunning(DWORD milliseconds = 0) const;
    // Brackets updates of shared words; answers true and gives no mutual
    // exclusion (the words themselves are atomics).
    bool lock() { return true; }
    void unlock() {}

    HANDLE thread() const { return thread_.load(); }
    DWORD threadId() const { return threadId_; }
    bool onOwnThread() const { return thread_.load() && GetCurrentThreadId() == threadId_; }

protected:
    static DWORD WINAPI threadEntry(void* task);

private:
    // Read by other threads (is the worker there?) while the owner starts and stops it.
    std::atomic<HANDLE> thread_{nullptr};
    DWORD threadId_ = 0;
    HANDLE startEvent_ = nullptr;  // only while startThread runs
    Routine routine_ = nullptr;
};

}  // namespace converter
