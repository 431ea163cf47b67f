// The program entry of every framework program: makes the loader and runs it.
#include <windows.h>

#include <new>

#include "Desktop.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // Missing disks and unopenable files are the program's to report, not the system's.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The screen becomes the desktop on first use.
    framework::Desktop::setMaker(framework::WinScreenDesktop::make);
    new (std::nothrow) framework::WinLoader(instance);
    framework::Loader* loader = framework::Loader::current();
    if (!loader) return -1;
    return loader->run();
}
