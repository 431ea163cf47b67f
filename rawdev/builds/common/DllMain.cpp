// Entry point of every development library build: remembers the module so that
// the library finds its string table and the data files beside it.
#include <windows.h>

#include "LibraryState.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    rawdev::libraryState().moduleInstance = instance;
    return TRUE;
}
