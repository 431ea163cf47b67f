// The Windows program module: its resources, OLE, the run of the
// application (palette, program file, arguments, main loop, terminate), and
// the single-instance hand-off between two starts of one program file.
// Answers `WinLoader::access` with itself.  See Loader.h for its life.
//
// The hand-off: the first instance publishes its process id in a 4-byte
// named mapping (the name from `instanceName`) for its whole life.  A later
// start copies its arguments (program path first, each with its NUL) into an
// unnamed mapping, duplicates that handle into the running process and posts
// kHandOffMessage (wParam the argument count, lParam the duplicated handle) to
// that process's frame window; the frame window hands both to
// `receiveArguments`.
#pragma once

#include <windows.h>

#include "Key.h"
#include "Loader.h"

namespace framework {

class WinLoader : public Loader {
public:
    static const Key access;

    explicit WinLoader(HINSTANCE instance);
    ~WinLoader() override;

    // The message a later start posts to the running instance's frame window.
    static constexpr UINT kHandOffMessage = 1038;
    // How long a later start waits for the running instance to write its id,
    // and then for its frame window, in milliseconds.
    static constexpr DWORD kHandOffWait = 30000;

    // The current loader as a WinLoader, or null.
    static WinLoader* current();

    // Palette, program file, processArguments, documents, run, terminate.
    // A refused start (an int 1 thrown before the main loop) ends with 0 and
    // no terminate; any other failure ends with -1; once the main loop has
    // begun, terminate runs whatever happens, so settings are written.
    int run() override;
    // At most min(size, 256) - 1 bytes of the string; a missing one is "".
    char* loadResourceString(int id, char* buffer, int size) override;
    const char* mapResourceName(const char* name) override;
    // Application string n is resource string n + 1000.
    int mapStringId(int id) override;
    void* lookup(const Key& key) override;

    // The module's file becomes the application's program file.
    void setProgramFile();
    // Hands the paths to Application::openFile in order, until one answers 0
    // or anything is thrown.
    void openArguments(int count, char** paths);
    // The name this program file publishes itself under: string resource -1
    // of the module when it has one, else the program file's path (the
    // module's when the application has none) with forward slashes for
    // backslashes.  At most size - 1 characters; 256 bytes hold any name.
    void instanceName(char* buffer, int size);
    // Returns only in the first instance of the program file, which is then
    // published until this loader is destroyed.  A later start hands
    // `arguments` to the running instance when it finds it (waiting at most
    // kHandOffWait for its id and again for its frame window, and giving up
    // when it ends or this thread takes WM_QUIT), and always ends by throwing
    // kCancelled, so `run` ends quietly.  Throws kNoMemory when the
    // publication cannot be made.
    void enforceSingleInstance(int count, char** arguments);
    // The receiving end of kHandOffMessage, on the user-interface thread.
    // The message may come from anyone with any handle value of this
    // process, so `block` is taken only when it is a hand-off block: a
    // mapped section whose own size is that of `count` non-empty NUL-ended
    // strings (where the system keeps section sizes in whole pages, the
    // pages they need, with nothing but zeros after them).  Anything else (a
    // value that does not map, another section, this program's own
    // publication) is ignored and left open.  A block's strings are read
    // from a copy, entry 0 (the sender's program path) skipped and the others
    // opened as `openArguments` does, and its handle is closed.
    static void receiveArguments(WPARAM count, LPARAM block);
    // This process's publication, or null when it has not published itself.
    HANDLE instanceMapping() const { return instanceMapping_; }

    // OleInitialize once (a failure is thrown as its HRESULT, a long).
    void initOle();
    void uninitOle();
    // The 256-colour palette of the "DEFAULT" resource of type "PALETTE", if any.
    void loadPalette();
    HPALETTE palette() const { return palette_; }

    // The loaded resource, or null.
    HGLOBAL findResource(const char* name, const char* type);
    HBITMAP loadBitmap(const char* name);
    // From the module, else the system's; null when neither has it.
    HCURSOR loadCursor(const char* name);
    HICON loadIcon(const char* name);
    HMENU loadMenu(const char* name);
    HACCEL loadAccelerators(const char* name);

    // major * 256 + minor (4.0 is 1024).
    static int windowsVersion();
    // 2 on the NT family; else 1 above version 3, 0 on the 16-bit host.
    static int platform();
    // Where the two answers above come from: GetVersionExA unless replaced
    // (a test stands in for an older system).  Null puts GetVersionExA back;
    // answers the previous reader.  Replaced while no other thread asks.
    using VersionReader = BOOL (*)(OSVERSIONINFOA* info);
    static VersionReader setVersionReader(VersionReader reader);

    HINSTANCE instance() const { return instance_; }

private:
    HINSTANCE instance_;
    HANDLE instanceMapping_ = nullptr;  // the single-instance publication
    HPALETTE palette_ = nullptr;
    int oleInitialised_ = 0;
};

}  // namespace framework
