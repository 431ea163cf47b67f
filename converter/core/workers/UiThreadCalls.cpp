#include "UiThreadCalls.h"

#include <deque>
#include <memory>

#include "Alert.h"
#include "CallbackHooks.h"
#include "LockHolds.h"

namespace converter {

namespace {

constexpr char kWindowClass[] = "QvrUiThreadCalls";
constexpr UINT kRunMessage = WM_APP + 0x1D0;

struct Item {
    std::function<void()> work;
    HANDLE done = nullptr;  // only for calls someone waits for
    bool started = false;    // the user-interface thread has taken it
    bool ran = false;
    bool abandoned = false;  // the waiter gave up before it started: do not run
    ~Item() {
        if (done) CloseHandle(done);
    }
};

// The queue's state: guarded by `guard`, except the thread id, which changes
// only while no worker is expected to post.
struct State {
    CRITICAL_SECTION guard;
    State() { InitializeCriticalSection(&guard); }
    ~State() { DeleteCriticalSection(&guard); }
    DWORD thread = 0;
    HWND window = nullptr;
    HANDLE queued = nullptr;  // auto-reset: something was queued
    bool wakePosted = false;  // a wake-up message is on its way (one at a time)
    std::deque<std::shared_ptr<Item>> items;
};

State& state() {
    static State s;
    return s;
}

thread_local HANDLE t_stop = nullptr;

struct Guard {
    Guard() { EnterCriticalSection(&state().guard); }
    ~Guard() { LeaveCriticalSection(&state().guard); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    framework::callbackEntryHook();
    if (message == kRunMessage) {
        {
            Guard g;
            state().wakePosted = false;
        }
        UiThreadCalls::runPending();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Queues `item` and wakes the user-interface thread; false when nothing is installed.
bool enqueue(const std::shared_ptr<Item>& item) {
    HWND window = nullptr;
    HANDLE queued;
    {
        Guard g;
        if (!state().window) return false;
        state().items.push_back(item);
        queued = state().queued;
        // The message loop's wake-up; the user-interface thread's own waits
        // watch the event instead.
        if (!state().wakePosted) {
            state().wakePosted = true;
            window = state().window;
        }
    }
    SetEvent(queued);
    if (window && !PostMessageA(window, kRunMessage, 0, 0)) {
        Guard g;
        state().wakePosted = false;
    }
    return true;
}

// What a box that is not shown answers: OK for a message, Cancel for a
// question.
int unshownAnswer(const framework::AlertBox& box) { return (box.style & MB_OKCANCEL) ? IDCANCEL : IDOK; }

// Shows `box` on the user-interface thread and waits for its answer.
int showOnUiThread(const framework::AlertBox& box) {
    int answer = unshownAnswer(box);
    UiThreadCalls::call([&box, &answer] { answer = framework::showAlertBox(box); }, t_stop);
    return answer;
}

// The alert road while the queue is installed.
int alertRoad(const framework::AlertBox& box) {
    if (LockHolds::anyHere()) {
        // The holder would keep its lock for as long as the box is up: the
        // user-interface thread's tries of the library would fail, the other
        // worker would stand still, and the user-interface thread, which
        // waits for the worker's mutex without running these calls, would
        // never show the box.  It comes up once the thread holds neither
        // lock.  A question needs its answer now, so it is not asked.
        if (box.style & MB_OKCANCEL) return IDCANCEL;
        LockHolds::whenNoneHeld([box] { showOnUiThread(box); });
        return IDOK;
    }
    if (UiThreadCalls::isUiThread()) return framework::showAlertBox(box);
    return showOnUiThread(box);
}

// Dispatches the thread's pending messages from `first` to `last`, at most a
// round of them: a window that leaves its paint unvalidated gets it again
// only at the next wake.
void dispatchPending(UINT first, UINT last) {
    MSG msg;
    for (int n = 0; n < 64 && PeekMessageA(&msg, nullptr, first, last, PM_REMOVE); ++n) DispatchMessageA(&msg);
}

}  // namespace

void UiThreadCalls::setThreadStop(HANDLE stop) { t_stop = stop; }

void UiThreadCalls::install() {
    static ATOM atom = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = windowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kWindowClass;
        return RegisterClassA(&wc);
    }();
    if (!atom) throw -1;
    HWND window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    HANDLE queued = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!window || !queued) {
        if (window) DestroyWindow(window);
        if (queued) CloseHandle(queued);
        throw -1;
    }
    uninstall();
    {
        Guard g;
        state().thread = GetCurrentThreadId();
        state().window = window;
        state().queued = queued;
    }
    framework::setAlertRoad(alertRoad);
}

void UiThreadCalls::uninstall() {
    // Boxes are shown where they are raised again (a road of another's stays).
    const framework::AlertRoad previous = framework::setAlertRoad(nullptr);
    if (previous != alertRoad) framework::setAlertRoad(previous);
    std::deque<std::shared_ptr<Item>> dropped;
    HWND window;
    HANDLE queued;
    {
        Guard g;
        dropped.swap(state().items);
        window = state().window;
        queued = state().queued;
        state().window = nullptr;
        state().queued = nullptr;
        state().thread = 0;
        state().wakePosted = false;
    }
    for (auto& item : dropped)
        if (item->done) SetEvent(item->done);
    if (window) DestroyWindow(window);
    if (queued) CloseHandle(queued);
}

bool UiThreadCalls::isInstalled() {
    Guard g;
    return state().window != nullptr;
}

bool UiThreadCalls::isUiThread() {
    Guard g;
    return !state().window || state().thread == GetCurrentThreadId();
}

void UiThreadCalls::post(std::function<void()> work) {
    if (isUiThread()) {
        work();
        return;
    }
    auto item = std::make_shared<Item>();
    item->work = std::move(work);
    if (!enqueue(item)) item->work();
}

bool UiThreadCalls::call(std::function<void()> work, HANDLE stop) {
    if (isUiThread()) {
        work();
        return true;
    }
    auto item = std::make_shared<Item>();
    item->work = std::move(work);
    item->done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!item->done) throw -1;
    if (!enqueue(item)) {
        item->work();
        return true;
    }
    const HANDLE handles[2] = {item->done, stop};
    WaitForMultipleObjects(stop ? 2 : 1, handles, FALSE, INFINITE);
    bool running;
    {
        Guard g;
        running = item->started && !item->ran;
        if (!item->started) item->abandoned = true;
    }
    // A call the user-interface thread has begun runs to its end: the work
    // may use what this caller keeps on its stack, so the caller stays.
    if (running) WaitForSingleObject(item->done, INFINITE);
    Guard g;
    return item->ran;
}

int UiThreadCalls::runPending() {
    int ran = 0;
    for (;;) {
        std::shared_ptr<Item> item;
        {
            Guard g;
            if (state().thread != GetCurrentThreadId() || state().items.empty()) return ran;
            item = state().items.front();
            state().items.pop_front();
            if (item->abandoned) continue;
            item->started = true;
        }
        // The boundary of the user-interface thread's share of a worker's
        // job: what the work throws ends only the work.
        try {
            item->work();
        } catch (...) {
        }
        {
            Guard g;
            item->ran = true;
        }
        if (item->done) SetEvent(item->done);
        ++ran;
    }
}

DWORD UiThreadCalls::wait(DWORD count, const HANDLE* handles, DWORD milliseconds) {
    return waitServing(count, handles, milliseconds, false);
}

DWORD UiThreadCalls::waitPainting(DWORD count, const HANDLE* handles, DWORD milliseconds) {
    return waitServing(count, handles, milliseconds, true);
}

DWORD UiThreadCalls::waitServing(DWORD count, const HANDLE* handles, DWORD milliseconds, bool paint) {
    HANDLE queued = nullptr;
    {
        Guard g;
        if (state().window && state().thread == GetCurrentThreadId()) queued = state().queued;
    }
    if (!queued) return WaitForMultipleObjects(count, handles, FALSE, milliseconds);
    if (count > MAXIMUM_WAIT_OBJECTS - 2) return WAIT_FAILED;
    HANDLE all[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; ++i) all[i] = handles[i];
    all[count] = queued;
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD left = INFINITE;
        if (milliseconds != INFINITE) {
            const DWORD spent = GetTickCount() - start;
            left = spent >= milliseconds ? 0 : milliseconds - spent;
        }
        const DWORD wake = QS_SENDMESSAGE | (paint ? QS_PAINT | QS_TIMER : 0);
        const DWORD result = MsgWaitForMultipleObjects(count + 1, all, FALSE, left, wake);
        if (result == WAIT_OBJECT_0 + count) {
            runPending();
        } else if (result == WAIT_OBJECT_0 + count + 1) {
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            if (paint) {
                dispatchPending(WM_PAINT, WM_PAINT);
                dispatchPending(WM_TIMER, WM_TIMER);
            }
        } else {
            return result;
        }
        if (left == 0) {
            // One last look: a handle may have been signalled by the calls just run.
            const DWORD again = WaitForMultipleObjects(count, handles, FALSE, 0);
            return again;
        }
    }
}

}  // namespace converter
