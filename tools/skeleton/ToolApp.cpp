/*
 * Starts one instance per named mutex: a later instance hands its command line and focus to the
 * running window and exits, while the first runs the main dialog modally and holds the mutex until
 * it closes.
 */
#include "ToolApp.h"
#include "ToolDialog.h"
#include "ToolInstance.h"
#include "ToolResources.h"
#include "winui/WinApp.h"
#include "winui/WinStrings.h"

namespace tools {

namespace {

// Another instance owns the mutex: bring its window forward and give it the
// arguments.  An instance still starting may not have its window yet.
void passToRunningInstance(HINSTANCE resources, const std::string& name, const std::string& commandLine) {
    HWND running = findToolWindow(name);
    const DWORD start = GetTickCount();
    // Unsigned subtraction keeps the elapsed time right across GetTickCount's wrap.
    while (!running && GetTickCount() - start < kFindWindowMs) {
        Sleep(50);
        running = findToolWindow(name);
    }
    if (!running) return;
    if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
    SetForegroundWindow(running);
    // Activating the last active popup brings forward a modal dialog the running instance may have
    // open.
    SetForegroundWindow(GetLastActivePopup(running));
    if (!commandLine.empty()) handOverCommandLine(resources, running, commandLine);
}

}  // namespace

bool ToolApp::initInstance() {
    HINSTANCE resources = winui::WinApp::resources();
    const std::string name = winui::loadString(resources, kStrInstanceName);
    const std::string commandLine = winui::WinApp::commandLine();
    HANDLE instance = CreateMutexA(nullptr, FALSE, name.c_str());
    if (instance && GetLastError() == ERROR_ALREADY_EXISTS) {
        passToRunningInstance(resources, name, commandLine);
        CloseHandle(instance);
        return false;
    }
    winui::WinApp::initCommonControls();
    {
        ToolDialog dialog(kind_, platform_, resources, worker_);
        if (!commandLine.empty()) dialog.processCommandLine(commandLine);
        dialog.runModal();
    }
    if (instance) CloseHandle(instance);
    return false;
}

}  // namespace tools
