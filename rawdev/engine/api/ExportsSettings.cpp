// Save and load development settings files.
#include <windows.h>

#include <cstring>
#include <new>

#include "ExportGuard.h"
#include "Library.h"
#include "RawDevApi.h"
#include "SettingsFile.h"

using namespace rawdev;

RAWDEV_API std::int16_t KVQvrAoyagara(void* record, const char* path) {
    if (!isInitialisedWithSpec()) return kFailure;
    if (!record || !path) return kBadArgument;
    return guardExport([&]() -> Result {
        std::unique_ptr<SettingsFile> file(new (std::nothrow) SettingsFile);
        if (!file) return kNoMemory;
        Result r = file->openForWrite(path);
        if (r != kOk) return r;
        file->attach(record);
        r = file->write();
        if (r != kOk) {
            file->close();
            DeleteFileA(path);
            return r;
        }
        r = file->close();
        if (r != kOk) DeleteFileA(path);  // the data did not reach the file
        return r;
    });
}

RAWDEV_API std::int16_t KVQvrHerayagara(void* record, std::uint32_t capacity, const char* path) {
    if (!isInitialisedWithSpec()) return kFailure;
    if (!record || !path) return kBadArgument;
    return guardExport([&]() -> Result {
        std::unique_ptr<SettingsFile> file(new (std::nothrow) SettingsFile);
        if (!file) return kNoMemory;
        Result r = file->openForRead(path);
        if (r != kOk) return r;
        file->attach(record);
        std::memcpy(static_cast<std::uint8_t*>(record) + settings::kCount, &capacity, 4);
        r = file->read();
        file->close();
        return r;
    });
}
