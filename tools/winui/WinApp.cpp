/*
 * Process-wide helpers: the command line minus the program name, the executable's path, the module
 * resources are loaded from, and common-control registration.
 */
#include "WinApp.h"

#include <commctrl.h>

namespace winui {

namespace {
HINSTANCE g_resources = nullptr;
}

// The program name is skipped up to its closing quote, or else up to the first blank, and so are
// the blanks after it: "C:\a b\x.exe"  -x gives "-x".
std::string WinApp::argumentsOf(const std::string& full) {
    size_t i = 0;
    if (!full.empty() && full[0] == '"') {
        const size_t close = full.find('"', 1);
        i = close == std::string::npos ? full.size() : close + 1;
    } else {
        while (i < full.size() && full[i] != ' ' && full[i] != '\t') ++i;
    }
    while (i < full.size() && (full[i] == ' ' || full[i] == '\t')) ++i;
    return full.substr(i);
}

std::string WinApp::commandLine() {
    const char* full = GetCommandLineA();
    return argumentsOf(full ? full : "");
}

std::string WinApp::modulePath() {
    char path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

// Falls back to the executable itself until setResources names another module.
HINSTANCE WinApp::resources() {
    return g_resources ? g_resources : GetModuleHandleA(nullptr);
}

void WinApp::setResources(HINSTANCE module) { g_resources = module; }

bool WinApp::initCommonControls() {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    return InitCommonControlsEx(&icc) != FALSE;
}

}  // namespace winui
