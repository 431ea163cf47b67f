// The running program module as the framework sees it: strings and resource
// names, and the run of the application (WinLoader on Windows).
//
// Making a loader makes it the current loader, which holds one reference to
// it; a previous one is released.  At process exit the current loader is
// released once, so its destructor runs then.  Strings may be loaded from any
// thread; everything else runs on the user-interface thread.
#pragma once

#include "Object.h"

namespace framework {

class Loader : public virtual Object {
public:
    Loader();
    ~Loader() override;

    // The current loader, or null.
    static Loader* current();

    // Runs the program; answers the process's exit code.
    virtual int run() = 0;
    // The resource string `id` into `buffer` (size bytes, NUL-terminated);
    // answers the buffer.
    virtual char* loadResourceString(int id, char* buffer, int size) = 0;
    virtual const char* mapResourceName(const char* name) = 0;
    // The resource id of application string `id`.
    virtual int mapStringId(int id) = 0;

    // Application string `id`, through mapStringId.
    char* loadString(int id, char* buffer, int size);
};

}  // namespace framework
