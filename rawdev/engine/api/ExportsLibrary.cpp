// Exports that initialise and end the library for a client.
#include "ExportGuard.h"
#include "Library.h"
#include "RawDevApi.h"

using namespace rawdev;

RAWDEV_API std::int16_t KVQvrDescent(const char* outputSpec) {
    return guardExport([&] { return descend(outputSpec); });
}

RAWDEV_API std::int16_t KVQvrAscent() {
    return guardExport([] { return ascend(); });
}

RAWDEV_API std::int16_t KVQvrNapoleon(std::int32_t* levelPair) {
    return guardExport([&] { return interfaceLevel(levelPair); });
}
