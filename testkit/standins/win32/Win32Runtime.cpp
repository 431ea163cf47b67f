// The C runtime's buffered files take Windows paths: a backslash separates
// folders there as a slash does, so the runtime's fopen of this process takes
// it as a separator too.  These definitions stand before the C library's in the
// process (the compatibility library is linked ahead of it) and hand the
// translated path on.  No <stdio.h> here (nor headers that include it): it
// renames fopen for large files.
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

namespace {

using Open = void* (*)(const char*, const char*);

void* openWith(const char* symbol, Open& real, const char* path, const char* mode) {
    if (!real) real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, symbol));
    if (!path || !strchr(path, '\\')) return real(path, mode);
    char* p = strdup(path);
    if (!p) return nullptr;
    for (char* c = p; *c; ++c)
        if (*c == '\\') *c = '/';
    void* file = real(p, mode);
    free(p);
    return file;
}

}  // namespace

extern "C" void* fopen(const char* path, const char* mode) {
    static Open real = nullptr;
    return openWith("fopen", real, path, mode);
}

extern "C" void* fopen64(const char* path, const char* mode) {
    static Open real = nullptr;
    return openWith("fopen64", real, path, mode);
}
