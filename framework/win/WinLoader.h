// The Windows program module: its resources, OLE, and the run of the
// application (palette, program file, arguments, main loop, terminate).
// Answers `WinLoader::access` with itself.  See Loader.h for its life.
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
    // The receiving end of the single-instance hand-off: the frame window
    // hands over the argument count and the block handle it was posted.
    static void receiveArguments(WPARAM count, LPARAM block);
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

    HINSTANCE instance() const { return instance_; }

private:
    HINSTANCE instance_;
    HANDLE instanceMapping_ = nullptr;  // the single-instance publication
    HPALETTE palette_ = nullptr;
    int oleInitialised_ = 0;
};

}  // namespace framework
