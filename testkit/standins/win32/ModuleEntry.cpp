// Linked into every native shared library: calls the module's DllMain, when it
// has one, as the Windows loader does when the library is loaded and unloaded.
#include "Win32Native.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) __attribute__((weak));

namespace {

struct ModuleEntry {
    ModuleEntry() {
        if (DllMain) DllMain(win32ModuleOf(this), DLL_PROCESS_ATTACH, nullptr);
    }
    ~ModuleEntry() {
        if (DllMain) DllMain(win32ModuleOf(this), DLL_PROCESS_DETACH, nullptr);
    }
};

ModuleEntry entry;

}  // namespace
