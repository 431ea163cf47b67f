// The program entry of every framework program: makes the loader and runs it.
#include <windows.h>

#include <new>

#include "WinLoader.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // Missing disks and unopenable files are the program's to report, not the system's.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    new (std::nothrow) framework::WinLoader(instance);
    framework::Loader* loader = framework::Loader::current();
    if (!loader) return -1;
    return loader->run();
}
