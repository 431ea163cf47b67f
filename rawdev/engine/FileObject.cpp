/*
 * Wraps one owned stream that reads either a file path or a memory block, chosen by the handle's
 * kind when open runs. The stream lives until close or destruction. stream_ and closed_ change
 * together, so calling close again after a successful close answers kOk.
 */
#include "FileObject.h"

#include <new>

namespace rawdev {

FileObject::~FileObject() {
    delete stream_;
    stream_ = nullptr;
    closed_ = 1;
}

// A second open while a stream is held is refused. Every failure answers kWrongExtension, and a
// stream that was built and then failed to open is deleted, so stream_ stays null.
Result FileObject::open(const void* name, const QvrHandle* handle, std::uint16_t mode) {
    if (!handle || stream_) return kWrongExtension;
    openMode_ = mode;
    sourceKind_ = handle->kind;

    IoStream* stream = nullptr;
    if (handle->kind == kQvrSourcePath) {
        stream = new (std::nothrow) Win32FileStream;
    } else if (handle->kind == kQvrSourceMemory) {
        // A block size of 0 or below describes no block at all.
        if (handle->size <= 0) return kWrongExtension;
        stream = new (std::nothrow) MemoryBlockStream;
        if (stream) stream->setSize(static_cast<std::uint32_t>(handle->size));
    } else {
        return kWrongExtension;
    }
    if (!stream) return kWrongExtension;
    if (!name || stream->open(name, mode) != kOk) {
        delete stream;
        return kWrongExtension;
    }
    stream->setSourceKind(handle->kind);
    stream_ = stream;
    closed_ = 0;
    return kOk;
}

std::uint32_t FileObject::size() {
    sizeCache_ = stream_ ? stream_->size() : 0;
    return sizeCache_;
}

Result FileObject::close() {
    if (closed_) return kOk;
    if (!stream_) return kFailure;
    delete stream_;
    stream_ = nullptr;
    closed_ = 1;
    return kOk;
}

}  // namespace rawdev
