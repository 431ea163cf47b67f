/*
 * Keeps the current loader in one file-level pointer that owns a counted reference. Each new
 * loader's constructor swaps itself in, and a static object's destructor releases it at process
 * exit.
 */
#include "Loader.h"

namespace framework {

namespace {

Loader* currentLoader = nullptr;

// Releases the current loader at process exit.
struct ReleaseAtExit {
    ~ReleaseAtExit() {
        Loader* loader = currentLoader;
        currentLoader = nullptr;
        if (loader) releaseObject(loader);
    }
} releaseAtExit;

}  // namespace

Loader::Loader() {
    Loader* previous = currentLoader;
    currentLoader = this;
    // The new loader is referenced only after the pointer has moved to it and before the previous
    // one is released.
    addRef(this);
    if (previous) releaseObject(previous);
}

Loader::~Loader() {
    if (currentLoader == this) currentLoader = nullptr;
}

Loader* Loader::current() { return currentLoader; }

char* Loader::loadString(int id, char* buffer, int size) { return loadResourceString(mapStringId(id), buffer, size); }

}  // namespace framework
