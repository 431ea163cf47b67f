// The seven exports of the compression library.
#include <windows.h>

#include <cstdint>

#include "ExportGuard.h"
#include "IoStream.h"
#include "PathCopies.h"
#include "QvrCmpApi.h"
#include "QvrSourceFile.h"
#include "QvrWriter.h"
#include "SameFile.h"

using namespace rawdev;
using qvrcmp::CompressOutput;
using qvrcmp::CompressSettings;
using qvrcmp::ProgressCallback;

namespace {

bool initialised = false;

// Compresses (or copies) the open source into the output; every object it
// makes is gone when it returns.  `created` tells whether the output file was
// created (and so may be deleted).
Result compressInto(const qvrcmp::QvrHandle& handle, std::int32_t compress, const CompressSettings* settings,
                    const CompressOutput& output, ProgressCallback progress, bool* created) {
    const bool toFile = *output.size == 0;
    if (!toFile && *output.size < 0) return kBadArgument;

    qvrcmp::QvrSourceFile source;
    const char* sourcePath = nullptr;
    Result r;
    if (handle.kind == qvrcmp::kSourcePath) {
        // Only a path copy of ours is read as a path: the record may hold anything.
        if (!qvrcmp::PathCopies::holds(handle.data)) return kNotOpen;
        sourcePath = static_cast<const char*>(handle.data);
        r = source.openSource(sourcePath, handle.kind, 0);
    } else if (handle.kind == qvrcmp::kSourceMemory) {
        // A path record switched to memory unclosed: its path copy is no
        // buffer of the file's size.
        if (qvrcmp::PathCopies::holds(handle.data)) return kBadArgument;
        r = source.openSource(handle.data, handle.kind, static_cast<std::uint32_t>(handle.size));
    } else {
        return kBadArgument;
    }
    if (r != kOk) return kWrongExtension;

    // Creating the output truncates it: it must not be the source.  Nor may
    // an output buffer overlap the source's buffer.
    if (toFile && sourcePath && qvrcmp::namesSameFile(sourcePath, output.target)) return kBadArgument;
    if (!toFile && handle.kind == qvrcmp::kSourceMemory) {
        const std::uint64_t in = reinterpret_cast<std::uintptr_t>(handle.data);
        const std::uint64_t out = reinterpret_cast<std::uintptr_t>(output.target);
        if (out < in + static_cast<std::uint32_t>(handle.size) && in < out + static_cast<std::uint32_t>(*output.size))
            return kBadArgument;
    }

    qvrcmp::QvrWriter writer;
    r = writer.openOutput(output.target, toFile ? kQvrSourcePath : kQvrSourceMemory,
                          toFile ? 0u : static_cast<std::uint32_t>(*output.size));
    if (r != kOk) return kWrongExtension;
    *created = toFile;

    if (compress != 0 && compress != 1) return kBadArgument;
    qvrcmp::WriteJob job;
    job.compress = compress;
    job.settings = settings;
    job.progress = progress;
    job.source = &source;
    check(writer.prepare(job));
    check(writer.rewriteExif(output));
    check(writer.writeFile());
    if (progress && (progress(100) & 0xFFFF) != 0) return kCancelled;
    if (!toFile) {
        std::int32_t produced = 0;
        check(writer.outputSize(&produced));
        *output.size = produced;
    }
    return kOk;
}

}  // namespace

QVRCMP_API std::int16_t QvrCmpInit(std::int32_t reserved) {
    if (reserved != 0) return kBadArgument;
    if (initialised) return kFailure;
    initialised = true;
    return kOk;
}

QVRCMP_API std::int16_t QvrCmpExit() {
    if (!initialised) return kFailure;
    initialised = false;
    return kOk;
}

QVRCMP_API std::int16_t QvrCmpQueryLibrary(std::int32_t* version) {
    if (!initialised) return kFailure;
    if (!version) return kBadArgument;
    version[0] = 1;
    version[1] = 0;
    return kOk;
}

QVRCMP_API std::int16_t QvrCmpGetLength(const char* path, std::int32_t* length) {
    if (!initialised) return kFailure;
    if (!path || !length) return kBadArgument;
    return guardExport([&]() -> Result {
        Win32FileStream file;
        if (file.open(path, kOpenRead) != kOk) return kWrongExtension;
        *length = static_cast<std::int32_t>(file.size());
        file.close();
        return kOk;
    });
}

QVRCMP_API std::int16_t QvrCmpOpen(const char* path, qvrcmp::QvrHandle* handle) {
    if (!initialised) return kFailure;
    if (!path || !handle) return kBadArgument;
    // The client sets only the kind before an open: the record's data word is
    // given up only when it is a path copy of ours (a handle opened by path
    // before), whether or not the new open succeeds.  It is freed last, as
    // `path` may be that very copy.
    char* const previous =
        qvrcmp::PathCopies::holds(handle->data) ? static_cast<char*>(handle->data) : nullptr;
    char* pathCopy = nullptr;
    const Result r = guardExport([&]() -> Result {
        Win32FileStream file;  // closed on every way out
        if (file.open(path, kOpenRead) != kOk) return kWrongExtension;
        const std::uint32_t size = file.size();
        if (size > 0x7FFFFFFFu) return kBadArgument;
        if (handle->kind == qvrcmp::kSourcePath) {
            // An empty file leaves the handle at size 0, not open; its path
            // copy goes with the next open or close of the record.
            pathCopy = qvrcmp::PathCopies::make(path);
            if (!pathCopy) return kNoMemory;
            handle->size = static_cast<std::int32_t>(size);
            handle->data = pathCopy;
            return kOk;
        }
        if (handle->kind != qvrcmp::kSourceMemory) return kBadArgument;
        // A path copy of ours is no client buffer.
        if (static_cast<std::uint32_t>(handle->size) < size || !handle->data || handle->data == previous)
            return kBadArgument;
        handle->size = static_cast<std::int32_t>(size);
        if (size == 0) return kOk;
        if (file.seek(0, kSeekStart) != 0) return kShortIo;
        const std::int32_t got = file.readExact(handle->data, size);
        return got < 0 ? static_cast<Result>(got) : Result(kOk);
    });
    if (r != kOk) {
        handle->size = 0;
        if (handle->data && (handle->data == pathCopy || handle->data == previous)) handle->data = nullptr;
        qvrcmp::PathCopies::release(pathCopy);
    }
    qvrcmp::PathCopies::release(previous);
    return r;
}

QVRCMP_API std::int16_t QvrCmpClose(qvrcmp::QvrHandle* handle) {
    if (!initialised) return kFailure;
    if (!handle) return kBadArgument;
    // A path copy of ours goes whatever the kind says now (a path record
    // switched to another kind unclosed); anything else is the client's.
    if (qvrcmp::PathCopies::release(handle->data)) {
        handle->data = nullptr;
    } else if (handle->kind == qvrcmp::kSourcePath) {
        // Without a path copy of ours the record was never opened by path.
        return kNotOpen;
    }
    handle->size = 0;
    return kOk;
}

QVRCMP_API std::int16_t QvrCmpCompress(qvrcmp::QvrHandle* source, std::int32_t compress,
                                       const CompressSettings* settings, const CompressOutput* output,
                                       ProgressCallback progress) {
    if (!initialised) return kFailure;
    if (!source || !output || !output->size || !output->target) return kBadArgument;
    const qvrcmp::QvrHandle handle = *source;
    if (handle.size == 0) return kNotOpen;

    bool created = false;
    const Result r = guardExport([&] { return compressInto(handle, compress, settings, *output, progress, &created); });
    // A failed or cancelled compression leaves no file behind.
    if (r != kOk && created) DeleteFileA(output->target);
    return r;
}
