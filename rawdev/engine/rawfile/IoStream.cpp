/*
 * Supplies the shared parts of the byte streams: mapping Win32 errors to library results,
 * whole-transfer wrappers over the virtual read and write, and the stream over a client's memory
 * block. readExact and writeExact ask for count bytes and turn any shortfall into kShortIo.
 * MemoryBlockStream needs setSize before open, keeps its position within 0..size, and close does
 * not free the block.
 */
#include "IoStream.h"

#include <cstring>

namespace rawdev {

Result qvrErrorFromWin32(std::uint32_t error) {
    switch (error) {
    case 0:
    // End of file maps to kOk, so a short read is judged by its byte count rather than by the
    // error.
    case 38:  // ERROR_HANDLE_EOF
        return kOk;
    case 8:   // ERROR_NOT_ENOUGH_MEMORY
    case 14:  // ERROR_OUTOFMEMORY
        return kNoMemory;
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 112:  // ERROR_DISK_FULL
        return kDiskFull;
    // Every other error counts as a short transfer.
    default:
        return kShortIo;
    }
}

std::int32_t IoStream::readExact(void* buffer, std::uint32_t count) {
    // Counts above 0x7FFFFFFF are refused because the result must fit a positive int32.
    if (count > 0x7FFFFFFFu) return kFailure;
    std::uint32_t moved = count;
    const Result r = read(buffer, &moved);
    if (r != kOk) return r;
    return moved == count ? static_cast<std::int32_t>(count) : kShortIo;
}

std::int32_t IoStream::writeExact(const void* buffer, std::uint32_t count) {
    if (count > 0x7FFFFFFFu) return kFailure;
    std::uint32_t moved = count;
    const Result r = write(buffer, &moved);
    if (r != kOk) return r;
    return moved == count ? static_cast<std::int32_t>(count) : kShortIo;
}

// --- memory block ------------------------------------------------------------

Result MemoryBlockStream::setSize(std::uint32_t size) {
    size_ = size;
    return kOk;
}

Result MemoryBlockStream::open(const void* name, std::uint16_t) {
    if (size_ == 0) return kNotOpen;
    // The block is the client's; writes go into it only for write-mode users.
    data_ = static_cast<std::uint8_t*>(const_cast<void*>(name));
    // Opening again resets the position to the block's start.
    position_ = 0;
    return kOk;
}

Result MemoryBlockStream::close() {
    // Only the pointer is dropped; the block is not freed and the size stays set.
    data_ = nullptr;
    return kOk;
}

std::int32_t MemoryBlockStream::seek(std::int32_t position, int whence) {
    // The target is computed in 64 bits, so position_ plus position cannot overflow before the
    // range check.
    std::int64_t target;
    switch (whence) {
    case kSeekStart: target = position; break;
    case kSeekCurrent: target = static_cast<std::int64_t>(position_) + position; break;
    case kSeekEnd: target = static_cast<std::int64_t>(size_) - position; break;
    default: return -1;
    }
    // A target out of range leaves position_ untouched.
    if (target < 0 || target > static_cast<std::int64_t>(size_) || target > 0x7FFFFFFF) return -1;
    position_ = static_cast<std::uint32_t>(target);
    return static_cast<std::int32_t>(position_);
}

Result MemoryBlockStream::read(void* buffer, std::uint32_t* count) {
    if (!buffer || !count || !data_) return kFailure;
    // size_ - position_ cannot underflow because seek keeps position_ at or below size_.
    if (*count > size_ - position_) return kNoMemory;  // past the end of the block
    std::memcpy(buffer, data_ + position_, *count);
    // The position advances only after a full copy.
    position_ += *count;
    return kOk;
}

Result MemoryBlockStream::write(const void* buffer, std::uint32_t* count) {
    if (!buffer || !count || !data_) return kFailure;
    // A write may not reach the last byte of the block.
    if (*count >= size_ - position_) return kNoMemory;
    std::memcpy(data_ + position_, buffer, *count);
    position_ += *count;
    return kOk;
}

}  // namespace rawdev
