// The setup support library's exports as an installer calls them: three
// arguments (window, value, text) and a signed 32-bit result, in the Windows
// API calling convention, under undecorated names.
#pragma once

#include <windows.h>

extern "C" {

// Tells the shell that file associations changed.  Answers 0.
LONG WINAPI KVChangeNotify(HWND window, LONG* value, char* text);
// value in: a shell folder id (CSIDL); text out: its path (260 bytes).
// 0 on success, 1 on failure.
LONG WINAPI KVGetFolderPath(HWND window, LONG* value, char* text);
// value in: a root key handle; text in: the subkey to delete with all its
// subkeys.  Answers the registry's result.
LONG WINAPI KVDeleteKey(HWND window, LONG* value, char* text);
// value out: the installed DirectX level code.  Answers 0.
LONG WINAPI KVGetDXVersion(HWND window, LONG* value, char* text);
// value out: 1 when the hardware wizard's window exists, else 0; text out:
// the wizard's title (512 bytes).  Answers 0.
LONG WINAPI KVIsDriverWiz(HWND window, LONG* value, char* text);

}  // extern "C"

using KVSetupFn = LONG(WINAPI*)(HWND, LONG*, char*);
using KVChangeNotifyFn = KVSetupFn;
using KVGetFolderPathFn = KVSetupFn;
using KVDeleteKeyFn = KVSetupFn;
using KVGetDXVersionFn = KVSetupFn;
using KVIsDriverWizFn = KVSetupFn;
