// A framework program for the single-instance tests.  It logs to the file
// named by FWSINGLE_LOG, one line per event:
//   start          before it asks to be the only instance
//   ready <pid>    it is the first instance and its frame window exists
//   open <name>    the application was asked to open a document
//
//   fwsingle [paths...]   enforces a single instance; the first one shows a
//                         "::Window::" frame window and runs until it closes
//   fwsingle /idle        a process without windows that runs until killed
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Application.h"
#include "WinLoader.h"

using namespace framework;

namespace {

void log(const std::string& line) {
    const char* path = std::getenv("FWSINGLE_LOG");
    if (!path || !*path) return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

LRESULT CALLBACK frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WinLoader::kHandOffMessage:
        WinLoader::receiveArguments(wParam, lParam);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void openFrameWindow() {
    WNDCLASSA frameClass{};
    frameClass.lpfnWndProc = frameProc;
    frameClass.hInstance = GetModuleHandleA(nullptr);
    frameClass.lpszClassName = "::Window::";
    RegisterClassA(&frameClass);
    HWND window = CreateWindowExA(0, "::Window::", "fwsingle", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 200,
                                  100, nullptr, nullptr, frameClass.hInstance, nullptr);
    if (!window) throw -1;
    ShowWindow(window, SW_SHOWNOACTIVATE);
}

class SingleApplication : public Application {
public:
    int processArguments(int count, char** arguments) override {
        if (count == 2 && std::strcmp(arguments[1], "/idle") == 0) return count;
        log("start");
        WinLoader::current()->enforceSingleInstance(count, arguments);
        openFrameWindow();
        log("ready " + std::to_string(GetCurrentProcessId()));
        return count;
    }
    int openFile(File* file) override {
        log(std::string("open ") + (file->name() ? file->name() : ""));
        return 1;
    }
    int run() override {
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return 0;
    }
};

SingleApplication application;

}  // namespace
