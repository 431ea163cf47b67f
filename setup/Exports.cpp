// Entry points of the setup support library.
#include <windows.h>
#include <shlobj.h>

#include "DirectXProbe.h"
#include "KvisTool.h"
#include "SetupServices.h"

namespace {
// Set by DllMain and passed to findDriverWizard, which reads the wizard title from this module's
// string table.
HINSTANCE g_moduleInstance = nullptr;
}

// Records the instance on every call, whatever the reason, and never refuses the load.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    g_moduleInstance = instance;
    return TRUE;
}

extern "C" LONG WINAPI KVChangeNotify(HWND, LONG*, char*) {
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return 0;
}

extern "C" LONG WINAPI KVGetFolderPath(HWND, LONG* value, char* text) {
    // A null value answers 1, the same failure code that getFolderPath uses.
    if (!value) return 1;
    return kvistool::getFolderPath("ShFolder.DLL", *value, text);
}

extern "C" LONG WINAPI KVDeleteKey(HWND, LONG* value, char* text) {
    if (!value) return ERROR_INVALID_PARAMETER;
    return kvistool::deleteKey(kvistool::rootKeyFromValue(*value), text);
}

// The inner block destroys SystemDirectX, freeing its objects and modules, before value is
// written; any code isDxLevel refuses is stored as 0.
extern "C" LONG WINAPI KVGetDXVersion(HWND, LONG* value, char*) {
    if (!value) return 0;
    std::int32_t code;
    {
        kvistool::SystemDirectX directX;
        code = kvistool::probeDirectX(directX);
    }
    *value = kvistool::isDxLevel(code) ? code : 0;
    return 0;
}

extern "C" LONG WINAPI KVIsDriverWiz(HWND, LONG* value, char* text) {
    if (value) *value = 0;
    const LONG found = kvistool::findDriverWizard(g_moduleInstance, text);
    if (value) *value = found;
    return 0;
}
