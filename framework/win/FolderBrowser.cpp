#include "FolderBrowser.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "Failure.h"
#include "File.h"
#include "PathText.h"
#include "WinDialog.h"
#include "WinFile.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"

namespace framework {

namespace {

// The native window of a framework window or dialog; null for anything else.
HWND ownerWindow(Object* owner) {
    if (auto* frame = lookupAs<WinWindow>(owner, WinWindow::access)) return frame->handle();
    if (auto* dialog = lookupAs<WinDialog>(owner, WinDialog::access)) return dialog->handle();
    return nullptr;
}

// Whether the separator at `separator` closes the root of `path`: the one of
// C:\ or the fourth of \\server\share\ (double-byte characters stepped over whole).
bool closesRoot(const char* path, const char* separator) {
    if (path[0] != '\\' || path[1] != '\\') return separator == path + 2 && path[1] == ':';
    int before = 0;
    for (const char* c = path; c < separator; c = CharNextA(c)) before += *c == '\\' ? 1 : 0;
    return before == 3;
}

// The folder the browser opens at: a folder's own path, a file's folder,
// each as a file object stores it (no closing separator but on a root).  A
// path ending in a separator (a root) gets "." so that the shell takes it as
// the folder itself.
void startPath(File* start, char (&path)[MAX_PATH + 2]) {
    path[0] = 0;
    auto* spec = lookupAs<WinFile::Spec>(start, WinFile::spec);
    if (!spec || !spec->path()) return;
    lstrcpynA(path, spec->path(), MAX_PATH);
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        char* last = findLastChar(path, '\\');
        if (last) *(closesRoot(path, last) ? last + 1 : last) = 0;
    }
    const std::size_t length = std::strlen(path);
    if (length > 0 && path[length - 1] == '\\') lstrcatA(path, ".");
}

int CALLBACK selectStart(HWND browser, UINT message, LPARAM, LPARAM start) {
    const auto* path = reinterpret_cast<const char*>(start);
    if (message == BFFM_INITIALIZED && path && *path) SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, start);
    return 0;
}

// Frees a shell item list.
struct ItemList {
    LPITEMIDLIST items = nullptr;
    ~ItemList() {
        if (items) CoTaskMemFree(items);
    }
};

}  // namespace

File* browseForFolder(File* start, Object* owner) {
    // The browser's new style needs the OLE apartment.
    if (WinLoader* loader = WinLoader::current()) loader->initOle();
    char path[MAX_PATH + 2];
    startPath(start, path);

    ModalScope modal;
    modal.setOwner(ownerWindow(owner));
    BROWSEINFOA info{};
    info.hwndOwner = modal.begin();
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    info.lpfn = selectStart;
    info.lParam = reinterpret_cast<LPARAM>(path);
    ItemList chosen;
    chosen.items = SHBrowseForFolderA(&info);
    modal.end();
    if (!chosen.items) return nullptr;
    char folder[MAX_PATH] = {};
    if (!SHGetPathFromIDListA(chosen.items, folder)) return nullptr;
    // A folder the file object refuses (one gone since it was shown, a path
    // it cannot name) ends the choice quietly, as the framework's factories
    // end theirs: the caller keeps what it had, and nothing is reported.
    try {
        return WinFile::create(folder);
    } catch (int) {
        fail(kCleanedUp);
    }
}

}  // namespace framework
