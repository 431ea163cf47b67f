// A window whose bar frame shows the status bar with both texts and a half
// gauge, for the screenshot test (statusbar_screenshot.sh).
//
//   TKSAMPLE_READY=path   once painted, written there: the client area's
//                         screen position ("left top"), part 0's and part 2's
//                         rectangles in client coordinates ("left top right
//                         bottom" each), and the button-face and
//                         active-caption colours (0xRRGGBB); when the file
//                         is removed again, the program ends
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ContainerWindow.h"
#include "Desktop.h"
#include "GC.h"
#include "Ref.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WinStatusBar.h"
#include "WinWindow.h"
#include "Wrapper.h"

using namespace framework;

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr int kGiveUpTicks = 600;  // 60 seconds of 100 ms

class Patch : public VisualComponent {
public:
    void draw(GC& gc) override {
        gc.setForeground(Colour(0x2E6FB0u));
        gc.fillRect(bounds());
    }
    bool drawBackground(GC&) override { return false; }
};

std::uint32_t rgbOf(int index) {
    const COLORREF c = GetSysColor(index);
    return static_cast<std::uint32_t>(GetRValue(c)) << 16 | static_cast<std::uint32_t>(GetGValue(c)) << 8 |
           GetBValue(c);
}

RECT partRect(HWND bar, HWND parent, int part) {
    RECT r{};
    SendMessageA(bar, SB_GETRECT, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(&r));
    MapWindowPoints(bar, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    char ready[MAX_PATH] = {};
    GetEnvironmentVariableA("TKSAMPLE_READY", ready, sizeof ready);
    try {
        new WinLoader(instance);
        WinScreenDesktop* desktop = WinScreenDesktop::create();
        Desktop::install(desktop);
        Ref<ContainerWindow> window(ContainerWindow::create(nullptr, desktop));
        auto* peer = lookupAs<WinWindow>(window.get(), WinWindow::access);
        const HWND handle = peer->handle();
        peer->WinHwnd::setClientExtent(Point(600, 200));
        SetWindowTextA(handle, "Status bar");
        Ref<ToolBarFrameWrapper> frame(createBarFrameWrapper(new Patch, 0, 1));
        window->setRoot(frame.get());
        window->open(1);
        auto* bar = dynamic_cast<toolkit::WinStatusBar*>(frame->bottomBar().component());
        // The first layout makes the control, the second places it.
        for (int i = 0; i < 2; ++i) frame->layout(framework::Rectangle(0, 0, 600, 200), 1);
        bar->setText("C:\\Pictures\\A.QVR");
        bar->setSubText("Converting");
        bar->setProgress(500);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        RedrawWindow(handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        GdiFlush();

        if (ready[0]) {
            POINT origin{0, 0};
            ClientToScreen(handle, &origin);
            const RECT text = partRect(bar->handle(), handle, 0);
            const RECT gauge = partRect(bar->handle(), handle, 2);
            if (std::FILE* f = std::fopen(ready, "w")) {
                std::fprintf(f, "%ld %ld\n%ld %ld %ld %ld\n%ld %ld %ld %ld\n0x%06X 0x%06X\n", origin.x, origin.y,
                             text.left, text.top, text.right, text.bottom, gauge.left, gauge.top, gauge.right,
                             gauge.bottom, static_cast<unsigned>(rgbOf(COLOR_BTNFACE)),
                             static_cast<unsigned>(rgbOf(COLOR_ACTIVECAPTION)));
                std::fclose(f);
            }
        }
        SetTimer(nullptr, kPollTimer, 100, nullptr);
        int ticks = 0;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_TIMER && msg.hwnd == nullptr) {
                if (++ticks > kGiveUpTicks || !ready[0] || GetFileAttributesA(ready) == INVALID_FILE_ATTRIBUTES)
                    break;
                continue;
            }
            DispatchMessageA(&msg);
        }
        if (IsWindow(handle)) DestroyWindow(handle);
    } catch (int code) {
        return code ? code : 1;
    }
    return 0;
}
