// Native side of the Win32 compatibility layer: what its implementation files
// share, and what the native build links into modules in place of the
// resource compiler's string tables and the loader's DllMain call.
#pragma once

#include "windows.h"

#include <string>

extern "C" {

// One string of a module's string table, as the resource compiler would store it.
struct Win32StringResource {
    WORD language;
    UINT id;
    const char* text;
};

// Registers the string table of the module that contains `address` (generated
// from the module's .rc file by the native build).
void win32RegisterStrings(const void* address, const Win32StringResource* table, size_t count);
// Forgets them again when the module is unloaded.
void win32UnregisterStrings(const void* address);

// The handle (base address) of the module that contains `address`.
HMODULE win32ModuleOf(const void* address);

}  // extern "C"

namespace win32 {

// The path with backslashes turned into slashes.
std::string nativePath(const char* path);
// errno of a failed POSIX call as a Win32 error code.
DWORD errorFromErrno(int error);
// Sets the last error from errno and answers FALSE.
BOOL failWithErrno();
BOOL fail(DWORD error);

}  // namespace win32
