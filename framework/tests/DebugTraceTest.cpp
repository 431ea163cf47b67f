// Debug text to a trace viewer: a viewer window on a second thread receives
// the text with its NUL and its answer comes back; no viewer gives 0; a viewer
// that stops pumping cannot hold the caller.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "DebugTrace.h"
#include "Watchdog.h"

using namespace framework;

namespace {

// This is the viewer's WM_COPYDATA answer, and debugTrace is expected to hand it back unchanged.
constexpr LRESULT kViewerAnswer = 4711;

// A "TKavTraceViewer" window on a thread of its own.  A pumping viewer
// records what it is sent; a stuck one waits on `release_` without pumping.
class TraceViewer {
public:
    // Both events are manual-reset. The constructor waits up to 10 s for the window, and if none
    // appears, ready() stays false.
    explicit TraceViewer(bool pumping) : pumping_(pumping) {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, run, this, 0, &threadId_);
        WaitForSingleObject(ready_, 10000);
    }
    // Setting release_ lets a stuck viewer leave, and WM_CLOSE ends a pumping viewer's loop. The
    // thread is joined before its handles close.
    ~TraceViewer() {
        SetEvent(release_);
        if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
        CloseHandle(ready_);
        CloseHandle(release_);
    }
    bool ready() const { return window_ != nullptr; }
    const std::string& received() const { return received_; }

private:
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // The user data is null until run() stores self and again after a stuck viewer clears it,
        // so messages in those gaps go to the defaults.
        auto* self = reinterpret_cast<TraceViewer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (message == WM_COPYDATA && self && self->pumping_) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            // Only wParam 0 and dwData 0 are recorded. cbData is taken whole, so a trailing NUL is
            // kept.
            if (wParam == 0 && data->dwData == 0)
                self->received_.assign(static_cast<const char*>(data->lpData), data->cbData);
            return kViewerAnswer;
        }
        if (message == WM_CLOSE) {
            DestroyWindow(window);
            return 0;
        }
        // PostQuitMessage ends the pumping thread's GetMessageA loop.
        if (message == WM_DESTROY) PostQuitMessage(0);
        return DefWindowProcA(window, message, wParam, lParam);
    }
    static DWORD WINAPI run(void* param) {
        auto* self = static_cast<TraceViewer*>(param);
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TKavTraceViewer";
        RegisterClassA(&wc);
        HWND window = CreateWindowExA(0, "TKavTraceViewer", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                      wc.hInstance, nullptr);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
        SetEvent(self->ready_);
        // A stuck viewer never pumps, so anything sent to its window waits unanswered until the
        // test's time limit.
        if (!self->pumping_) {
            // Stuck: handles nothing until released, then leaves.
            WaitForSingleObject(self->release_, 10000);
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        } else {
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
        }
        // The class is unregistered so the next viewer can register "TKavTraceViewer" again.
        UnregisterClassA("TKavTraceViewer", wc.hInstance);
        return 0;
    }

    bool pumping_;
    HANDLE ready_ = nullptr;
    HANDLE release_ = nullptr;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    HWND window_ = nullptr;
    std::string received_;
};

}  // namespace

TEST(DebugTrace, AViewerGetsTheTextWithItsNulAndAnswers) {
    frameworktest::Watchdog watchdog;
    {
        TraceViewer viewer(true);
        ASSERT_TRUE(viewer.ready());
        EXPECT_EQ(debugTrace("step 3 done"), kViewerAnswer);
        // The text has eleven characters, and the twelfth byte is its NUL.
        EXPECT_EQ(viewer.received(), std::string("step 3 done", 12));
        EXPECT_EQ(debugTrace(""), kViewerAnswer);
        EXPECT_EQ(viewer.received(), std::string("", 1));
    }
    // When the viewer leaves scope its window is destroyed, so after that no window of the class
    // exists.
    EXPECT_EQ(FindWindowA("TKavTraceViewer", nullptr), nullptr);
    EXPECT_EQ(debugTrace("nobody listens"), 0) << "no viewer";
}

TEST(DebugTrace, AViewerThatStopsPumpingDoesNotHoldTheCaller) {
    frameworktest::Watchdog watchdog;
    TraceViewer viewer(false);
    ASSERT_TRUE(viewer.ready());
    const DWORD start = GetTickCount();
    EXPECT_EQ(debugTrace("are you there"), 0);
    // GetTickCount is unsigned, so the difference still holds across a wrap of the counter.
    EXPECT_LT(GetTickCount() - start, 5000u) << "the send gives up after its time limit";
}
