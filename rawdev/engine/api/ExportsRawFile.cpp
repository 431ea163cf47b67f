// Exports that open, probe and close a raw file and read its records.
#include <new>

#include "ExportGuard.h"
#include "FileObject.h"
#include "Library.h"
#include "RawDevApi.h"
#include "RawFileHandle.h"

namespace rawdev {

Result fileSizeOf(const char* path, std::int32_t* size) {
    FileObject* file = new (std::nothrow) FileObject;
    if (!file) return kNoMemory;
    const QvrHandle byPath{kQvrSourcePath, 0, nullptr};
    Result r = file->open(path, &byPath, kOpenRead);
    if (r == kOk) {
        *size = static_cast<std::int32_t>(file->size());
        file->close();
    } else {
        r = kFailure;
    }
    delete file;
    return r;
}

Result openRawFile(void* source, QvrHandle* handle) {
    handle->object = nullptr;
    RawFile* raw = new (std::nothrow) RawFile;
    if (!raw) return kNoMemory;
    Result r = kOk;
    if (handle->kind == kQvrSourcePath) r = checkRawExtension(static_cast<const char*>(source));
    if (r == kOk && raw->open(source, handle, kOpenRead) != kOk) r = kWrongExtension;
    if (r != kOk) {
        delete raw;
        return r;
    }
    handle->object = raw;
    return kOk;
}

Result closeRawFile(QvrHandle* handle) {
    RawFile* raw = handle->object;
    if (!raw) return kNotOpen;
    if (raw->isClosed()) return kFailure;
    const Result r = raw->close();
    delete raw;
    handle->object = nullptr;
    return r;
}

}  // namespace rawdev

using namespace rawdev;

RAWDEV_API std::int16_t KVQvrHanagoi(const char* path, std::int32_t* size) {
    return guardExport([&] {
        if (!isInitialised() || !path || !size) return Result(kFailure);
        return fileSizeOf(path, size);
    });
}

RAWDEV_API std::int16_t KVQvrKudagombe(void* pathOrBlock, QvrHandle* handle) {
    return guardExport([&] {
        if (!isInitialised() || !pathOrBlock || !handle) return Result(kFailure);
        return openRawFile(pathOrBlock, handle);
    });
}

RAWDEV_API std::int16_t KVQvrOyabiccha(QvrHandle* handle) {
    return guardExport([&] {
        if (!isInitialised() || !handle) return Result(kFailure);
        return closeRawFile(handle);
    });
}

RAWDEV_API std::int16_t KVQvrUmeiro(QvrHandle* handle, QvrRawInfo* info) {
    return guardExport([&] {
        RawFile* raw = openRawFileOf(handle);
        if (!isInitialised() || !info || !raw) return Result(kFailure);
        return raw->getRawInfo(info);
    });
}

RAWDEV_API std::int16_t KVQvrHanamuro(QvrHandle* handle, void* jpegBuffer) {
    return guardExport([&] {
        RawFile* raw = openRawFileOf(handle);
        if (!isInitialised() || !jpegBuffer || !raw) return Result(kFailure);
        // The client sizes this buffer from the JPEG length of the raw
        // information, not from the room announced for ImageInfo, which
        // bounds only KVQvrGurukun's copy.
        return raw->readJpegBlock(jpegBuffer);
    });
}

RAWDEV_API std::int16_t KVQvrKakure(QvrHandle* handle, QvrHeaderInfo* info) {
    return guardExport([&] {
        RawFile* raw = openRawFileOf(handle);
        if (!isInitialised() || !info || !raw) return Result(kFailure);
        return raw->getHeaderInfo(info);
    });
}
