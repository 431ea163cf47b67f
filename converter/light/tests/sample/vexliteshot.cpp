// vexliteshot: starts vexlite.exe (the path given) and reports where its
// window's parts are, for the screenshot test (vexlite_screenshot.sh).
//
//   VEXLITE_READY=path   once vexlite's window is shown and painted, written
//                        there, one line each: "client left top width height"
//                        (screen), "face 0xRRGGBB" and "window 0xRRGGBB" (the
//                        system colours), then "<class> left top right bottom"
//                        for each child window (client coordinates of the
//                        main window) and "title <text>"; when the file is
//                        removed again, vexlite's window is closed and both
//                        programs end (vexlite's exit code is this one's)
//
//   vexliteshot --settled  waits until no program of the suite from an
//                        earlier test is left: no light edition runs and no
//                        program holds the suite's busy lock.  Exit code 0,
//                        or 6 when one is still there after the limit.  A
//                        vexlite started beside a light edition would hand
//                        its arguments over and quit, and beside the busy
//                        lock it shows its busy message instead of its
//                        window; a program that was still ending when its
//                        test finished is gone a moment later.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ProgramRun.h"

namespace {

constexpr char kLightKey[] = "4B4E04F0-172D-30e8-50D0-63C7E65B649C";
constexpr char kBusyLock[] = "Global\\{3C61E0A2-7B19-4D58-9E04-B2F6A1D8C357}";
constexpr DWORD kLimit = 60000;

DWORD rgb(int index) {
    const COLORREF c = GetSysColor(index);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

struct Children {
    HWND main;
    std::FILE* out;
};

BOOL CALLBACK child(HWND window, LPARAM context) {
    auto* children = reinterpret_cast<Children*>(context);
    if (!IsWindowVisible(window)) return TRUE;
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, children->main, reinterpret_cast<POINT*>(&r), 2);
    std::fprintf(children->out, "%s %ld %ld %ld %ld\n", name, r.left, r.top, r.right, r.bottom);
    return TRUE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char ready[MAX_PATH] = {};
    GetEnvironmentVariableA("VEXLITE_READY", ready, sizeof ready);
    if (__argc == 2 && std::strcmp(__argv[1], "--settled") == 0) {
        const bool settled = testkit::waitUntil(
            [] { return !testkit::namedMutexExists(kLightKey) && !testkit::namedMutexExists(kBusyLock); }, kLimit);
        return settled ? 0 : 6;
    }
    if (__argc < 2 || !ready[0]) return 2;
    testkit::ProgramRun vexlite;
    if (!vexlite.start(__argv[1])) return 3;
    const DWORD begin = GetTickCount();
    const HWND window = vexlite.waitForPropertyWindow(kLightKey, kLimit);
    if (!window) return 4;  // a program still running is ended on the way out
    // Painted through before anything is reported.
    vexlite.waitForInputIdle(kLimit);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kLimit, &answer);

    if (std::FILE* out = std::fopen(ready, "w")) {
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        RECT client{};
        GetClientRect(window, &client);
        std::fprintf(out, "client %ld %ld %ld %ld\nface 0x%06lx\nwindow 0x%06lx\n", origin.x, origin.y, client.right,
                     client.bottom, rgb(COLOR_BTNFACE), rgb(COLOR_WINDOW));
        Children children{window, out};
        EnumChildWindows(window, child, reinterpret_cast<LPARAM>(&children));
        char title[256] = {};
        GetWindowTextA(window, title, sizeof title);
        std::fprintf(out, "title %s\n", title);
        std::fclose(out);
    }
    const DWORD spent = GetTickCount() - begin;
    vexlite.waitFor([&] { return GetFileAttributesA(ready) == INVALID_FILE_ATTRIBUTES; },
                    spent < 2 * kLimit ? 2 * kLimit - spent : 0);
    DWORD code = 0;
    if (!vexlite.close(window, kLimit, &code)) return 5;
    return static_cast<int>(code);
}
