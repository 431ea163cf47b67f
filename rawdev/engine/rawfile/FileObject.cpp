/*
 * Holds at most one IoStream for the derived file classes, creating a Win32FileStream or a
 * MemoryBlockStream according to the handle's kind, and reads byte ranges from it with bounds
 * checks. closed_ tracks whether a stream is open: open clears it only after the stream has
 * opened, and close and the destructor set it again. A second open while a stream is held is
 * refused, so close must come between two opens.
 */
#include "FileObject.h"

#include <new>

namespace rawdev {

FileObject::~FileObject() {
    delete stream_;
    stream_ = nullptr;
    closed_ = 1;
}

Result FileObject::open(const void* name, const QvrHandle* handle, std::uint16_t mode) {
    // A null handle, or a stream already held, fails with the same code as every other open
    // failure.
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
        // The size is set before open because a MemoryBlockStream refuses to open with a size of
        // 0.
        if (stream) stream->setSize(static_cast<std::uint32_t>(handle->size));
    } else {
        return kWrongExtension;
    }
    if (!stream) return kWrongExtension;
    // A failed open deletes the new stream, so stream_ stays null and closed_ is left as it was.
    if (!name || stream->open(name, mode) != kOk) {
        delete stream;
        return kWrongExtension;
    }
    stream->setSourceKind(handle->kind);
    stream_ = stream;
    closed_ = 0;
    return kOk;
}

Result FileObject::readAt(std::uint32_t offset, void* buffer, std::uint32_t count) {
    constexpr std::uint32_t kMaxTransfer = 0x7FFFFFFFu;
    if (!stream_) return kFailure;
    // The end is summed in 64 bits so that offset 0xFFFFFFF0 with count 0x20 cannot wrap past the
    // check; calling size() also refreshes sizeCache_.
    if (static_cast<std::uint64_t>(offset) + count > size() || count > kMaxTransfer) return kShortIo;
    // seek takes a signed 32-bit position, so an offset above 0x7FFFFFFF is refused rather than
    // turned negative.
    if (offset > kMaxTransfer || stream_->seek(static_cast<std::int32_t>(offset), kSeekStart) !=
                                     static_cast<std::int32_t>(offset))
        return kFailure;
    if (count == 0) return kOk;
    const std::int32_t got = stream_->readExact(buffer, count);
    // A negative result is the stream's own status and is passed on unchanged.
    if (got < 0) return static_cast<Result>(got);
    return static_cast<std::uint32_t>(got) == count ? Result(kOk) : Result(kShortIo);
}

std::uint32_t FileObject::size() {
    sizeCache_ = stream_ ? stream_->size() : 0;
    return sizeCache_;
}

Result FileObject::close() {
    // closed_ is checked first, so a second close answers kOk without touching stream_.
    if (closed_) return kOk;
    if (!stream_) return kFailure;
    delete stream_;
    stream_ = nullptr;
    closed_ = 1;
    return kOk;
}

}  // namespace rawdev
