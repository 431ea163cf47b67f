// The work behind the library's exports, apart from the entry points, so that
// tests can run it with their own folder library or module.
#pragma once

#include <windows.h>

namespace kvistool {

// Sizes of the callers' text buffers: a folder path, the wizard's title.
constexpr int kFolderPathSize = MAX_PATH;
constexpr int kWizardTitleSize = 512;
// String id of the Windows hardware wizard's title.
constexpr UINT kWizardTitleId = 1;

// Deletes `subkey` with all its subkeys and values under the root key whose
// handle is `root`; answers the registry's result.  An absent, empty or
// separator-only subkey is refused with ERROR_INVALID_PARAMETER: it would name
// the root itself.
LONG deleteKey(HKEY root, const char* subkey);

// Root key handle as an installer passes it, in a signed 32-bit value.
HKEY rootKeyFromValue(LONG value);

// Looks the special folder `folderId` up through SHGetFolderPathA of the
// library `libraryName` (loaded by name and kept loaded) and copies it into
// `text` (kFolderPathSize bytes, terminated).  0 on success; 1 when the
// library, the function or the folder is missing, and then `text` is left as
// it was.
LONG getFolderPath(const char* libraryName, LONG folderId, char* text);

// Copies the wizard title from `module`'s string table into `text`
// (kWizardTitleSize bytes, terminated; may be null) and answers 1 when a
// top-level window with exactly that title exists, else 0.
LONG findDriverWizard(HINSTANCE module, char* text);

}  // namespace kvistool
