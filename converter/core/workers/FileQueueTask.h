// The queue worker: the thread that walks the queue of raw files.  It
// prepares the development library for the queue (check pass), chooses,
// prepares and shows the current entry (select pass), hands entries to the
// development worker for conversion and waits for each result, and loads a
// requested settings file at a safe moment.  Other threads never do this
// work themselves: they change bits of the flag word and wake the worker.
//
// Life cycle: the program makes one as a static object (after the library
// binding, before the development worker); `instance` answers the one made
// last.  `createEvents` (the task's step, on the user-interface thread at
// start-up) makes the four events and starts the thread; `stop` ends it and
// waits; the destructor stops and closes everything.
//
// Threads: the flag word is changed by any thread through an interlocked
// compare-exchange, so bits that another thread sets meanwhile are kept.
// The held entry is guarded by its own small lock.  The worker touches no
// window: display calls go through the model (UiThreadCalls).
#pragma once

#include <windows.h>

#include <atomic>

#include "Key.h"
#include "Medium.h"
#include "QueueWorker.h"
#include "QueueWorkerThread.h"
#include "Ref.h"
#include "TaskThreaded.h"

namespace converter {

class FileQueueTask : public TaskThreaded, public QueueWorker, public QueueWorkerThread {
public:
    static const framework::Key self;  // "FileQueueTask::self"

    FileQueueTask();
    ~FileQueueTask() override;

    // The worker made last, or null once it is gone.
    static FileQueueTask* instance();

    void* lookup(const framework::Key& key) override;
    void step() override { createEvents(); }

    QueueWorker* queueWorker() override { return this; }
    // Makes the four events, sets the routine and starts the thread; nothing
    // when the thread runs already.
    void createEvents() override;

    unsigned flags() override { return queueFlags_.load(); }
    // queueFlags = set OR (queueFlags AND NOT clear); the model's controls
    // are refreshed on the user-interface thread (posted from a worker) and
    // the worker wakes.
    void setFlags(unsigned set, unsigned clear) override;
    // queueFlags AND NOT mask, without waking.
    void clearFlags(unsigned mask) override;
    // Asks for a select pass when the output format is settled for the bound
    // library, else for a check pass; wakes the worker.
    void requestCheck() override;
    HANDLE stopEvent() override { return stopEvent_; }

    // The current entry: the one prepared, shown and converted next.
    void holdEntry(toolkit::Medium* entry);
    // A counted copy of the current entry (null without one).
    framework::Ref<toolkit::Medium> heldEntry();

    // The stop event is signalled or the application is exiting.
    bool shouldStop();
    // Signals the stop event, waits for the thread to end, then closes the
    // event and releases the held entry.
    int stop() override;
    bool isRunning(DWORD milliseconds = 0) const override { return TaskThreaded::isRunning(milliseconds); }

    HANDLE idleEvent() const override { return idleEvent_; }
    HANDLE wakeEvent() const { return wakeEvent_; }
    HANDLE exitedEvent() const { return exitedEvent_; }

private:
    class Walker;  // the routine's state across passes
    static int queueWorker(TaskThreaded* task);

    std::atomic<unsigned> queueFlags_{queue_flag::kStarted};
    HANDLE idleEvent_ = nullptr;
    HANDLE wakeEvent_ = nullptr;
    HANDLE stopEvent_ = nullptr;
    HANDLE exitedEvent_ = nullptr;
    CRITICAL_SECTION entryGuard_;
    framework::Ref<toolkit::Medium> heldEntry_;
};

}  // namespace converter
