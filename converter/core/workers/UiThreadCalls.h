// Work that the converter's worker threads hand to the user-interface thread.
// The workers touch no window: the model's display operations and every call
// of a view or panel go through here and run on the thread that installed
// the queue, in the order they were handed in.
//
// Life cycle: the user-interface thread installs the queue (a message-only
// window of its own carries the wake-ups) and uninstalls it before it ends;
// without an installed queue every call runs at once on the calling thread.
// Any thread may post or call; a caller waiting for its call holds no lock
// the user-interface thread might want.  The user-interface thread's own
// waits for the workers go through `wait`, which runs the queued calls and
// the messages sent to the thread meanwhile.
//
// While installed the queue is also the framework's alert road: a message
// box raised on another thread is shown on the user-interface thread while
// the raising thread waits for its answer, and one raised under the library
// call lock or the development worker's mutex waits until that thread holds
// neither (LockHolds; a box answered before then counts as OK, a question
// as Cancel).  The wait is given up
// when the thread's stop event (setThreadStop) is signalled.
#pragma once

#include <windows.h>

#include <functional>

namespace converter {

class UiThreadCalls {
public:
    // Makes the calling thread the one that runs the calls; throws -1 when
    // the window cannot be made.
    static void install();
    // Drops the queue: calls not yet run are dropped and their waiters
    // released.
    static void uninstall();
    static bool isInstalled();
    // True on the installed thread, or when nothing is installed.
    static bool isUiThread();

    // Runs `work` on the user-interface thread later (at once when called
    // there).  Throws -1 when it cannot be queued.
    static void post(std::function<void()> work);
    // Runs `work` on the user-interface thread and waits until it has run or
    // `stop` (may be null) is signalled: true when it ran.  A call given up
    // is not run any more; one the user-interface thread has begun is waited
    // for to its end, also after `stop`.
    static bool call(std::function<void()> work, HANDLE stop);

    // WaitForMultipleObjects for any of `handles` (at most 63); on the
    // user-interface thread the queued calls and sent messages run
    // meanwhile.
    static DWORD wait(DWORD count, const HANDLE* handles, DWORD milliseconds);
    static DWORD wait(HANDLE handle, DWORD milliseconds) { return wait(1, &handle, milliseconds); }
    // As wait, and on the user-interface thread its windows are painted and
    // its timers run meanwhile (WM_PAINT and WM_TIMER); no other posted
    // message is taken, so no input reaches a window and no command starts.
    static DWORD waitPainting(DWORD count, const HANDLE* handles, DWORD milliseconds);
    static DWORD waitPainting(HANDLE handle, DWORD milliseconds) { return waitPainting(1, &handle, milliseconds); }
    // Runs what is queued now (user-interface thread only); answers how many ran.
    static int runPending();

    // The event that ends the calling thread's waits for the calls it does
    // not name one for (its message boxes): a worker names its stop event
    // when it starts.  Null: none.
    static void setThreadStop(HANDLE stop);

private:
    static DWORD waitServing(DWORD count, const HANDLE* handles, DWORD milliseconds, bool paint);
};

}  // namespace converter
