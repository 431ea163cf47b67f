// The raw file object behind a client's QvrHandle.
#pragma once

#include "RawDevApi.h"
#include "RawFile.h"

namespace rawdev {

// The handle's raw file when it holds one that is open; null otherwise.
inline RawFile* openRawFileOf(const QvrHandle* handle) {
    if (!handle || !handle->object || handle->object->isClosed()) return nullptr;
    return handle->object;
}

// Probes the size of the file at `path`: kFailure when it cannot be opened, kNoMemory
// when memory runs out.
Result fileSizeOf(const char* path, std::int32_t* size);
// Opens a raw file into the handle (kind 0: `source` is a path; 1: a memory block).
Result openRawFile(void* source, QvrHandle* handle);
// Closes and deletes the handle's raw file: kNotOpen when it holds none.
Result closeRawFile(QvrHandle* handle);

}  // namespace rawdev
