// The queue worker's thread as the program's start-up and closing see it:
// the worker makes its own events and starts when asked, hands out the event
// it signals while idle, and stops.  The queue worker implements it; `made`
// answers the one made last, so the start-up needs nothing of the worker's
// class.  User-interface thread, except `isRunning` and `idleEvent`.
#pragma once

#include <windows.h>

namespace converter {

class QueueWorker;

class QueueWorkerThread {
public:
    // The queue worker made last, or null once it is gone.
    static QueueWorkerThread* made();

    // The same worker as the model sees it (ModelVexlor::setQueueWorker).
    virtual QueueWorker* queueWorker() = 0;
    // Makes the worker's events, sets its routine and starts the thread;
    // nothing when the thread runs already.
    virtual void createEvents() = 0;
    // Clears bits of the flag word without waking the worker.
    virtual void clearFlags(unsigned mask) = 0;
    // Signalled while the worker waits for work; null before `createEvents`.
    virtual HANDLE idleEvent() const = 0;
    // The thread has not ended (waiting up to `milliseconds` for it to end).
    virtual bool isRunning(DWORD milliseconds) const = 0;
    // Signals the stop event and waits for the thread to end.
    virtual int stop() = 0;

protected:
    ~QueueWorkerThread() = default;
};

}  // namespace converter
