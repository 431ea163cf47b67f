#include "SetupServices.h"

#include <shlwapi.h>

namespace kvistool {

HKEY rootKeyFromValue(LONG value) {
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<DWORD>(value)));
}

LONG deleteKey(HKEY root, const char* subkey) {
    bool namesKey = false;
    if (subkey)
        for (const char* c = subkey; *c && !namesKey; ++c) namesKey = *c != '\\';
    if (!namesKey) return ERROR_INVALID_PARAMETER;
    return static_cast<LONG>(SHDeleteKeyA(root, subkey));
}

namespace {
using SHGetFolderPathAFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
}

LONG getFolderPath(const char* libraryName, LONG folderId, char* text) {
    if (!text) return 1;
    const HMODULE library = LoadLibraryA(libraryName);
    if (!library) return 1;
    const auto getPath = reinterpret_cast<SHGetFolderPathAFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "SHGetFolderPathA")));
    if (!getPath) return 1;
    // The shell writes into a buffer of our own; the caller's is touched only
    // on success, and never past its size.
    char path[kFolderPathSize + 1] = {};
    if (getPath(nullptr, static_cast<int>(folderId), nullptr, 0, path) != S_OK) return 1;
    path[kFolderPathSize - 1] = '\0';
    lstrcpynA(text, path, kFolderPathSize);
    return 0;
}

LONG findDriverWizard(HINSTANCE module, char* text) {
    char title[kWizardTitleSize] = {};
    if (LoadStringA(module, kWizardTitleId, title, kWizardTitleSize) <= 0) title[0] = '\0';
    title[kWizardTitleSize - 1] = '\0';
    if (text) lstrcpynA(text, title, kWizardTitleSize);
    // An empty title would match any untitled window.
    return title[0] && FindWindowA(nullptr, title) ? 1 : 0;
}

}  // namespace kvistool
