// The program's application object of the dialog layer: the command line as
// the program received it without its own path, the program's path, and the
// module whose resources the tool reads (the program itself unless a test
// points it at another file).  One per process; read from any thread.
#pragma once

#include <windows.h>

#include <string>

namespace winui {

class WinApp {
public:
    // The command line after the program path and the blanks that follow it.
    static std::string commandLine();
    // Splits a full command line as the process received it.
    static std::string argumentsOf(const std::string& fullCommandLine);
    // Full path of the running program's file.
    static std::string modulePath();

    static HINSTANCE resources();
    static void setResources(HINSTANCE module);

    // The common controls the tools use: list view, status bar, progress bar.
    static bool initCommonControls();
};

}  // namespace winui
