// lightreference: converts a raw file the way a client calls the development
// library directly, for comparison with the light converter's output: the
// sRGB session, the library's default parameter block, and KVQvrMantaray
// with output format 0 (8-bit TIFF) at 72 dpi.
//
//   lightreference LIBRARY RAW OUTPUT
//
// Exits with 0 after writing OUTPUT, otherwise with 1 after saying which call
// failed.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "RawDevApi.h"

namespace {

HMODULE g_library = nullptr;

template <class Fn>
Fn entry(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(g_library, name)));
}

std::int16_t __cdecl keepGoing(std::int32_t) { return 0; }

int failed(const char* call, int result) {
    std::fprintf(stderr, "lightreference: %s answered %d\n", call, result);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: lightreference LIBRARY RAW OUTPUT\n");
        return 2;
    }
    g_library = LoadLibraryA(argv[1]);
    if (!g_library) return failed("LoadLibrary", static_cast<int>(GetLastError()));
    const auto descent = entry<KVQvrDescentFn>("KVQvrDescent");
    const auto ascent = entry<KVQvrAscentFn>("KVQvrAscent");
    const auto blockSize = entry<KVQvrBlennyFn>("KVQvrBlenny");
    const auto block = entry<KVQvrMandarinFn>("KVQvrMandarin");
    const auto open = entry<KVQvrKudagombeFn>("KVQvrKudagombe");
    const auto close = entry<KVQvrOyabicchaFn>("KVQvrOyabiccha");
    const auto convert = entry<KVQvrMantarayFn>("KVQvrMantaray");
    if (!descent || !ascent || !blockSize || !block || !open || !close || !convert) return failed("GetProcAddress", 0);

    if (const int r = descent("sRGB IEC61966-2.1/0/")) return failed("KVQvrDescent", r);
    std::int32_t size = 0;
    if (const int r = blockSize(&size)) return failed("KVQvrBlenny", r);
    std::vector<std::uint8_t> parameters(static_cast<std::size_t>(size > 0 ? size : 1), 0);
    if (const int r = block(parameters.data())) return failed("KVQvrMandarin", r);
    QvrHandle handle{};
    if (const int r = open(argv[2], &handle)) return failed("KVQvrKudagombe", r);

    OutputDescriptor descriptor;
    std::memset(&descriptor, 0, sizeof descriptor);
    descriptor.path = argv[3];
    std::strcpy(descriptor.software, "reference");
    descriptor.xDenominator = descriptor.yDenominator = 1;
    descriptor.xNumerator = descriptor.yNumerator = 72;
    descriptor.format = 0;
    const int converted = convert(&handle, parameters.data(), &descriptor, keepGoing);
    close(&handle);
    ascent();
    return converted == 0 ? 0 : failed("KVQvrMantaray", converted);
}
