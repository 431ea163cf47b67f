/*
 * Decides whether two paths name one file. It first compares their full paths ignoring case, and
 * only then opens both to compare volume serial number and file index, which catches other
 * spellings of a file that exists.
 */
#include "SameFile.h"

#include <windows.h>

#include <string>

namespace qvrcmp {

namespace {

// Falls back to the path as given when the full path cannot be made or does not fit the buffer.
std::string fullPath(const char* path) {
    char buffer[MAX_PATH * 2];
    const DWORD n = GetFullPathNameA(path, sizeof buffer, buffer, nullptr);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string(path);
}

// Volume serial and file index of an existing file; false when it cannot be opened.
bool identity(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
    // Access 0 reads only metadata, and full sharing lets a file that is already open elsewhere be
    // queried. Backup semantics lets a directory be opened as well.
    const HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const BOOL ok = GetFileInformationByHandle(h, info);
    CloseHandle(h);
    return ok != FALSE;
}

}  // namespace

bool namesSameFile(const char* first, const char* second) {
    if (!first || !second) return false;
    if (lstrcmpiA(fullPath(first).c_str(), fullPath(second).c_str()) == 0) return true;
    BY_HANDLE_FILE_INFORMATION a, b;
    // A path that cannot be opened, such as an output that does not exist yet, matches only by its
    // name.
    if (!identity(first, &a) || !identity(second, &b)) return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace qvrcmp
