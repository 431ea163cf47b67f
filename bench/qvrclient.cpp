// Example client of a development library.
//
//   qvrclient [library file] [output specification]
//
// Loads the library by name, initialises it and prints what it reports.
#include <windows.h>

#include <cstdio>

#include "RawDevApi.h"

namespace {

template <class Fn>
Fn lookup(HMODULE module, const char* name) {
    Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!fn) std::fprintf(stderr, "export %s is missing\n", name);
    return fn;
}

}  // namespace

int main(int argc, char** argv) {
    const char* libraryFile = argc > 1 ? argv[1] : "RD0ADF36.DLL";
    const char* spec = argc > 2 ? argv[2] : "sRGB IEC61966-2.1/0/";

    HMODULE module = LoadLibraryA(libraryFile);
    if (!module) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", libraryFile, GetLastError());
        return 1;
    }
    auto descent = lookup<KVQvrDescentFn>(module, "KVQvrDescent");
    auto napoleon = lookup<KVQvrNapoleonFn>(module, "KVQvrNapoleon");
    auto ascent = lookup<KVQvrAscentFn>(module, "KVQvrAscent");
    if (!descent || !napoleon || !ascent) return 1;

    int status = 0;
    const std::int16_t r = descent(spec);
    std::printf("library          %s\n", libraryFile);
    std::printf("initialise       \"%s\" -> %d\n", spec, r);
    if (r == 0) {
        std::int32_t level[2] = {};
        const std::int16_t n = napoleon(level);
        std::printf("interface level  %ld.%ld (result %d)\n", static_cast<long>(level[0]),
                    static_cast<long>(level[1]), n);
        std::printf("end              -> %d\n", ascent());
        status = n == 0 ? 0 : 1;
    } else {
        status = 1;
    }
    FreeLibrary(module);
    return status;
}
