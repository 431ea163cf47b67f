// The converter's main window as the model's start-up builds it, with a
// plain grey root view in place of the views, for the screenshot test
// (mainwindow_screenshot.sh).
//
//   VEXLOR_READY=path   once shown and painted, written there: the client
//                       area's screen position and size ("left top width
//                       height") and the status bar's first pane in client
//                       coordinates ("left top right bottom"); when the file
//                       is removed again, the window is closed and the
//                       program ends
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "ApplicationVexlor.h"
#include "FileQueueTask.h"
#include "GC.h"
#include "MainWindowVexlor.h"
#include "ModelVexlor.h"
#include "RawDevelopContext.h"
#include "Ref.h"
#include "RootViewMaker.h"
#include "ThreadPreview.h"
#include "UiThreadCalls.h"
#include "ViewVexlorRoot.h"
#include "VisualComponent.h"
#include "Desktop.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WinStatusBar.h"

namespace {

// Timer id for a thread timer with no window, so its WM_TIMER messages arrive with a null hwnd and
// the loop below catches them instead of dispatching them.
constexpr UINT_PTR kPollTimer = 1;
// Bounds the wait, so the program still ends if the ready file is never removed.
constexpr int kGiveUpTicks = 600;  // 60 seconds of 100 ms

// Each paint fills its whole bounds with one grey, so the content area in the screenshot is
// uniform.
class GreyRoot : public framework::VisualComponent, public converter::ViewVexlorRoot {
public:
    void build() override {}
    void updateTitle() override {}
    void windowResized() override {}
    void closing() override {}
    void onDestroy() override {}
    void draw(framework::GC& gc) override {
        gc.setForeground(framework::Colour(0x808080u));
        gc.fillRect(bounds());
    }
    bool drawBackground(framework::GC&) override { return false; }
};

// Ignores the model; it must be registered before startUp below, which builds the window around
// the root it answers.
converter::ViewVexlorRoot* makeRoot(converter::ModelVexlor&) { return new GreyRoot; }

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    char ready[MAX_PATH] = {};
    GetEnvironmentVariableA("VEXLOR_READY", ready, sizeof ready);
    // Static, so these live until the process exits, beyond the window's close at the end of
    // WinMain.
    static converter::ApplicationVexlor application;
    static converter::RawDevelopContext binding;
    static converter::FileQueueTask queueTask;
    static converter::ThreadPreview worker;
    try {
        new framework::WinLoader(instance);
        framework::Desktop::install(framework::WinScreenDesktop::create());
        converter::setRootViewMaker(makeRoot);
        auto* model = new converter::ModelVexlor;
        application.setModel(model);
        // A writable argument list holding only the program name, so start-up is given no
        // documents; startUp takes the count and list by pointer.
        char program[] = "vexlorwindow.exe";
        char* arguments[] = {program, nullptr};
        int count = 1;
        char** list = arguments;
        model->setUp();
        model->startUp(&count, &list);
        model->placeMainWindow();
        const HWND handle = model->mainWindow();
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        converter::UiThreadCalls::runPending();
        RedrawWindow(handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        GdiFlush();

        // The buffer starts zeroed, so an unset VEXLOR_READY leaves ready[0] zero and nothing is
        // written.
        if (ready[0]) {
            POINT origin{0, 0};
            // The client origin (0,0) mapped to screen coordinates; GetClientRect's right and
            // bottom are the width and height because its left and top are 0.
            ClientToScreen(handle, &origin);
            RECT client{};
            GetClientRect(handle, &client);
            RECT pane{};
            // The pane stays all zeros unless the bar is a WinStatusBar; SB_GETRECT for pane 0
            // gives bar coordinates, which MapWindowPoints converts to the main window's client
            // coordinates as two points.
            if (auto* bar = dynamic_cast<toolkit::WinStatusBar*>(model->statusBar())) {
                SendMessageA(bar->handle(), SB_GETRECT, 0, reinterpret_cast<LPARAM>(&pane));
                MapWindowPoints(bar->handle(), handle, reinterpret_cast<POINT*>(&pane), 2);
            }
            if (std::FILE* f = std::fopen(ready, "w")) {
                std::fprintf(f, "%ld %ld %ld %ld\n%ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom,
                             pane.left, pane.top, pane.right, pane.bottom);
                std::fclose(f);
            }
        }
        SetTimer(nullptr, kPollTimer, 100, nullptr);
        int ticks = 0;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_TIMER && msg.hwnd == nullptr) {
                // Without a ready path the first tick ends the loop after about 100 ms; otherwise
                // the loop ends when the file disappears or on the 601st tick.
                if (++ticks > kGiveUpTicks || !ready[0] || GetFileAttributesA(ready) == INVALID_FILE_ATTRIBUTES)
                    break;
                continue;
            }
            DispatchMessageA(&msg);
        }
        // WM_CLOSE lets the window's own close handling run first; DestroyWindow is called only if
        // that left the window alive.
        SendMessageA(handle, WM_CLOSE, 0, 0);
        if (IsWindow(handle)) DestroyWindow(handle);
    } catch (int code) {
        std::fprintf(stderr, "vexlorwindow: start-up failed with %d\n", code);
        // A thrown 0 becomes exit code 1, so a failed start-up never returns 0.
        return code ? code : 1;
    }
    return 0;
}
