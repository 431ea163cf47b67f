// A slow development library, for the program tests that must hold when a
// development takes long (a loaded machine): laid as "RD0ADF36.DLL" beside
// the real library renamed "RDSLOWRL.DLL" (with its parameter and language
// files under that name too), it forwards every export to the real one and
// makes the developments slow:
//
//   KVQvrHammerhead   the preview's bitmaps: the real call, then a pause of
//                     kPreviewPause before the answer.  The pause comes after
//                     the library's last look at the stop answer, so requests
//                     that arrive meanwhile find a development that still
//                     runs but can no longer be stopped: it ends, and the
//                     newer request is developed after it.
//   KVQvrBarracuda,   the conversions: a pause of kReportPause before each
//   KVQvrMantaray     progress report is passed on, while the output file is
//                     being written.
//
// Everything else is the real library's own export (forwarded in the
// export table, SlowDevLibrary.def).
#include <windows.h>

#include <cstdint>
#include <string>

#include "RawDevApi.h"

namespace {

constexpr DWORD kPreviewPause = 1500;
constexpr DWORD kReportPause = 150;

HMODULE g_self = nullptr;

// The real library beside this one; null when it cannot be loaded.
HMODULE realLibrary() {
    static HMODULE real = [] {
        char path[MAX_PATH] = {};
        const DWORD n = GetModuleFileNameA(g_self, path, sizeof path);
        std::string folder(path, n);
        folder.erase(folder.find_last_of('\\') + 1);
        return LoadLibraryA((folder + "RDSLOWRL.DLL").c_str());
    }();
    return real;
}

template <class Fn>
Fn realExport(const char* name) {
    HMODULE real = realLibrary();
    return real ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(real, name))) : nullptr;
}

// The caller's progress callback of the conversion under way (the library
// takes one caller at a time).
KVQvrProgressFn g_callersProgress = nullptr;

std::int16_t __cdecl slowProgress(std::int32_t percent) {
    Sleep(kReportPause);
    return g_callersProgress ? g_callersProgress(percent) : 0;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) g_self = instance;
    return TRUE;
}

RAWDEV_API std::int16_t KVQvrHammerhead(const void* rawBuffer, const void* block, const void* imageInfo,
                                        const DevelopRecord* record, void* greyReference, void* bitmap1,
                                        void* bitmap2, KVQvrProgressFn callback) {
    const auto real = realExport<KVQvrHammerheadFn>("KVQvrHammerhead");
    if (!real) return -1;
    const std::int16_t result = real(rawBuffer, block, imageInfo, record, greyReference, bitmap1, bitmap2, callback);
    Sleep(kPreviewPause);
    return result;
}

RAWDEV_API std::int16_t KVQvrBarracuda(const void* rawBuffer, const void* block, void* imageInfo,
                                       const DevelopRecord* record, const OutputDescriptor* descriptor,
                                       KVQvrProgressFn callback) {
    const auto real = realExport<KVQvrBarracudaFn>("KVQvrBarracuda");
    if (!real) return -1;
    g_callersProgress = callback;
    return real(rawBuffer, block, imageInfo, record, descriptor, callback ? slowProgress : nullptr);
}

RAWDEV_API std::int16_t KVQvrMantaray(QvrHandle* handle, const void* block, const OutputDescriptor* descriptor,
                                      KVQvrProgressFn callback) {
    const auto real = realExport<KVQvrMantarayFn>("KVQvrMantaray");
    if (!real) return -1;
    g_callersProgress = callback;
    return real(handle, block, descriptor, callback ? slowProgress : nullptr);
}
