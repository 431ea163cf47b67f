/*
 * Asks SHGetFileInfoA about a path for its icon or its display name. The drive and volume forms
 * only build or fetch a root path and reuse the path forms. An icon handle passes from the shell
 * into a ShellIcon, and from there into an IconHolder.
 */
#include "ShellFacts.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <new>

#include "Drive.h"
#include "Failure.h"
#include "IconHolder.h"
#include "ShellIcon.h"
#include "WinIcon.h"

namespace framework {

namespace {

// Drive n gives letter 'A' + n, so drive 2 gives "C:\".
void drivePath(int drive, char (&path)[4]) {
    path[0] = static_cast<char>('A' + drive);
    path[1] = ':';
    path[2] = '\\';
    path[3] = 0;
}

}  // namespace

Object* shellIconHolder(const char* path) {
    SHFILEINFOA info{};
    if (!path || !SHGetFileInfoA(path, 0, &info, sizeof info, SHGFI_ICON) || !info.hIcon) return nullptr;
    // The shell's icon is ours to destroy: the ShellIcon does it from here on.
    auto* icon = new (std::nothrow) ShellIcon(info.hIcon);
    // The handle is still raw when the ShellIcon cannot be made, so it is destroyed here before
    // the failure is thrown.
    if (!icon) {
        DestroyIcon(info.hIcon);
        fail(kNoMemory);
    }
    // From here the Fresh wrapper holds the ShellIcon until the holder takes it, so a failed
    // holder allocation leaves the icon with the wrapper.
    Fresh<ShellIcon> owned(icon);
    auto* holder = new (std::nothrow) IconHolder(icon);
    if (!holder) fail(kNoMemory);
    owned.release();  // the holder holds it
    return holder;
}

void shellDisplayName(const char* path, char* buffer, int size) {
    if (size <= 0) return;
    // The buffer is emptied first, so a null path or a shell failure gives an empty name.
    buffer[0] = 0;
    SHFILEINFOA info{};
    if (path && SHGetFileInfoA(path, 0, &info, sizeof info, SHGFI_DISPLAYNAME)) lstrcpynA(buffer, info.szDisplayName, size);
}

Object* driveIcon(int drive) {
    char path[4];
    drivePath(drive, path);
    return shellIconHolder(path);
}

void driveDisplayName(int drive, char* buffer, int size) {
    char path[4];
    drivePath(drive, path);
    shellDisplayName(path, buffer, size);
}

Object* volumeIcon(Volume& volume) { return shellIconHolder(volume.rootPath()); }
void volumeDisplayName(Volume& volume, char* buffer, int size) { shellDisplayName(volume.rootPath(), buffer, size); }

}  // namespace framework
